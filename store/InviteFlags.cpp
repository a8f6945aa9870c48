/*
 * Strips the "|flag" part from a channel's ";"-joined invitation entries, and clears from the
 * stored list the flags that a delivered document carried, writing back only when something
 * changed.
 */
#include "InviteFlags.h"

#include "DbConnection.h"

#include <QSet>
#include <QStringList>

namespace brv {

namespace {

QStringList entriesOf(const QString& invitationList) {
    // Empty parts are skipped, so "a;;b" gives two entries and an empty list gives none.
    return invitationList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString addressOf(const QString& entry) {
    return entry.section(QLatin1Char('|'), 0, 0);
}

} // namespace

QString InviteAddressesOnly(const QString& invitationList) {
    QStringList addresses;
    for (const QString& entry : entriesOf(invitationList))
        addresses << addressOf(entry);
    return addresses.join(QLatin1Char(';'));
}

QString WithoutDeliveredInviteFlags(const QString& invitationList, const QString& delivered) {
    QSet<QString> sent;
    for (const QString& entry : entriesOf(delivered)) {
        if (entry.contains(QLatin1Char('|')))
            sent.insert(entry);
    }
    QStringList entries;
    for (const QString& entry : entriesOf(invitationList))
        entries << (sent.contains(entry) ? addressOf(entry) : entry);
    return entries.join(QLatin1Char(';'));
}

bool ClearInviteFlags(DbConnection& db, qint32 folderKey, const QString& delivered) {
    const QVariant list =
        db.scalar(QStringLiteral("select [invitationlist] from channels where [folderkey]=?"), {folderKey});
    // A missing row or a Null list is a success unless the query itself failed.
    if (!list.isValid() || list.isNull())
        return !db.lastFailed();
    const QString cleared = WithoutDeliveredInviteFlags(list.toString(), delivered);
    if (cleared == list.toString())
        return true;
    return db.exec(QStringLiteral("update channels set [invitationlist]=? where [folderkey]=?"),
                   {cleared, folderKey});
}

} // namespace brv
