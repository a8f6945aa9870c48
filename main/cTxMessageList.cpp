/*
 * Holds the Messages table as shared cTxMessage rows loaded in one pass. Load first marks expired
 * unread messages as read, then reads every row. Delete changes the table and reloads the list,
 * while SetAck updates one row object in place and writes it by key.
 */
#include "cTxMessageList.h"

#include "store/DbConnection.h"

#include <QDate>

namespace brv {

void cTxMessageList::Delete(qint32 key) {
    if (const auto message = find(key))
        message->Delete(m_conn);
    Load();
}

int cTxMessageList::FindImmediate() const {
    for (int i = 0; i < Messages.size(); ++i) {
        // Returns a 1-based position so 0 can mean none; an unread immediate message at index 2
        // gives 3.
        if (Messages[i]->Mode == cTxMessage::ModeImmediate && !Messages[i]->Ack)
            return i + 1;
    }
    return 0;
}

void cTxMessageList::SetAck(qint32 key, bool ack) {
    if (const auto message = find(key)) {
        message->Ack = ack;
        message->SetAck(m_conn);
    }
}

int cTxMessageList::CountInDB() {
    // The count query is prepared once and then reused; an empty lastQuery means it has not been
    // prepared yet.
    if (m_unread.lastQuery().isEmpty())
        m_unread =
            m_conn.prepared(QStringLiteral("select count([key]) as itemcount from messages where ack=0"));
    return m_conn.scalar(m_unread).toInt();
}

void cTxMessageList::Load() {
    Messages.clear();
    const QDateTime startOfToday = QDate::currentDate().startOfDay();
    // Marks read only messages whose expiration is at or before midnight starting today, so one
    // that expired yesterday at 15:00 is marked, while one expiring today at 09:00 is not yet.
    const QSqlQuery expired = m_conn.query(
        QStringLiteral("update messages set ack=1 where expires<>0 and expirationdate <= ? and ack=0"),
        {DbConnection::toDbTime(startOfToday)});
    // Counted only when rows changed, so a load that expires nothing does not look like a change.
    CountMessageWrite(expired.numRowsAffected() > 0);
    QSqlQuery rows = m_conn.query(QStringLiteral("select [key], mode, ack, save, subject, message, url, "
                                                 "urlcaption, [date], expirationdate from messages"));
    while (rows.next()) {
        auto message = std::make_shared<cTxMessage>();
        message->Key = rows.value(0).toInt();
        message->Mode = rows.value(1).toInt();
        message->Ack = rows.value(2).toInt() != 0;
        message->Save = rows.value(3).toInt() != 0;
        message->subject = rows.value(4).toString();
        message->Message = rows.value(5).toString();
        message->URL = rows.value(6).toString();
        message->URLCaption = rows.value(7).toString();
        message->msgdate = DbConnection::fromDbTime(rows.value(8)).toLocalTime();
        // A null expiration date means the message never expires, and expdate stays invalid.
        message->expires = !rows.value(9).isNull();
        if (message->expires)
            message->expdate = DbConnection::fromDbTime(rows.value(9)).toLocalTime();
        Messages << message;
    }
}

void cTxMessageList::Clean() {
    // Removes messages that are read and not saved; saved messages stay even when read.
    CountMessageWrite(m_conn.exec(QStringLiteral("delete from messages where (ack<>0 and save=0)")));
}

std::shared_ptr<cTxMessage> cTxMessageList::find(qint32 key) const {
    // Linear search; returns nullptr when no loaded row has the key.
    for (const auto& message : Messages) {
        if (message->Key == key)
            return message;
    }
    return nullptr;
}

} // namespace brv
