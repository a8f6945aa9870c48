/*
 * Writes changes to single messages by key and counts each write that took effect in a
 * process-wide counter, which MessageWrites returns so readers can tell when the table may have
 * changed.
 */
#include "cTxMessage.h"

#include "store/DbConnection.h"

#include <QLocale>

namespace brv {

namespace {

// The program has one thread.
quint64 g_messageWrites = 0;

} // namespace

quint64 MessageWrites() {
    return g_messageWrites;
}

// Passes written through unchanged, so a call can be wrapped in it; only a true result moves the
// counter.
bool CountMessageWrite(bool written) {
    if (written)
        ++g_messageWrites;
    return written;
}

QString cTxMessage::dateText() const {
    // Uses the default locale's short format.
    return QLocale().toString(msgdate, QLocale::ShortFormat);
}

bool cTxMessage::Delete(DbConnection& conn) const {
    return CountMessageWrite(conn.exec(QStringLiteral("delete from messages where [key] = ?"), {Key}));
}

bool cTxMessage::SetAck(DbConnection& conn) const {
    return CountMessageWrite(
        conn.exec(QStringLiteral("update messages set ack=? where [key] = ?"), {Ack ? 1 : 0, Key}));
}

bool cTxMessage::SetSave(DbConnection& conn) const {
    return CountMessageWrite(
        conn.exec(QStringLiteral("update messages set save=? where [key] = ?"), {Save ? 1 : 0, Key}));
}

void cTxMessage::ApplyReadResult(DbConnection& conn, ReadMessageResult result) {
    switch (result) {
    case ReadMessageResult::Closed:
    case ReadMessageResult::Save:
    case ReadMessageResult::Delete:
        // Closed, Save and Delete mark the message read; only Delete clears Save. Each setter
        // writes its own update, so this branch can raise the counter by two.
        Ack = true;
        SetAck(conn);
        Save = result != ReadMessageResult::Delete;
        SetSave(conn);
        break;
    case ReadMessageResult::MarkUnread:
        // Only Ack changes here; Save keeps its stored value.
        Ack = false;
        SetAck(conn);
        break;
    }
}

} // namespace brv
