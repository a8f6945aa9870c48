#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace brv {

class DbConnection;

// The read window's answer.
enum class ReadMessageResult { Closed = 0, Save = 1, Delete = 2, MarkUnread = 3 };

// One message of the service, as stored in table Messages. Changes are written at once by the row's key, so a
// message object stays usable after the list it came from was rebuilt.
class cTxMessage {
public:
    qint32 Key = 0;
    qint32 Mode = 0;
    bool Ack = false;
    bool Save = false;
    QString subject;
    QString Message;
    QString URL;
    QString URLCaption;
    QDateTime msgdate;
    QDateTime expdate;
    bool expires = false;

    // Messages of this mode show in the status line.
    static constexpr qint32 ModeImmediate = 2;

    // The date as the message center and the message window both show it: the user's short date and time.
    QString dateText() const;

    bool Delete(DbConnection& conn) const;
    bool SetAck(DbConnection& conn) const;
    bool SetSave(DbConnection& conn) const;

    // What the message window's answer does to the message: read and kept when closed or saved, read and not
    // kept when deleted (the caller then removes the row), unread when marked so.
    void ApplyReadResult(DbConnection& conn, ReadMessageResult result);
};

// How often this program has changed table Messages: what it read of the table it reads again only after a
// change of its own or one the responder announces.
quint64 MessageWrites();
// Counts a change of table Messages that took effect.
bool CountMessageWrite(bool written);

} // namespace brv
