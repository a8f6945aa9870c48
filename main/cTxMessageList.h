#pragma once

#include "cTxMessage.h"

#include <QList>
#include <QSqlQuery>
#include <memory>

namespace brv {

class DbConnection;

// The tray program's list of the service's messages, in table order.
class cTxMessageList {
public:
    explicit cTxMessageList(DbConnection& conn) : m_conn(conn) {}

    // Shared, so a window showing one keeps it across a reload of the list.
    QList<std::shared_ptr<cTxMessage>> Messages;

    // Deletes the message's row and reloads the list.
    void Delete(qint32 key);
    // The position (from 1) of the first unread immediate message; 0 when there is none.
    int FindImmediate() const;
    // Marks the message read or unread and stores it; nothing when no message has that key.
    void SetAck(qint32 key, bool ack);
    // The number of unread rows in the database; asked every tick, so its statement is prepared once.
    int CountInDB();
    // Marks the messages that expired before today read, then rebuilds Messages from the table.
    void Load();
    // Deletes every read message that was not kept.
    void Clean();

    std::shared_ptr<cTxMessage> find(qint32 key) const;

private:
    DbConnection& m_conn;
    QSqlQuery m_unread;
};

} // namespace brv
