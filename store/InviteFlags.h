#pragma once

#include <QString>
#include <QVariant>

namespace brv {

class DbConnection;

// A channel's invitation list holds entries joined by ";", each an address followed by "|" and a flag ("S"
// for an invitation to send now, "D" for a subscriber removed) or by nothing.

// The list's addresses alone, each entry without its flag.
QString InviteAddressesOnly(const QString& invitationList);
// The list with the flags of the entries a delivered document carried taken off: an entry whose address and
// flag stand as they did in delivered loses its flag, every other entry (one flagged since) keeps its own.
QString WithoutDeliveredInviteFlags(const QString& invitationList, const QString& delivered);
// Takes the flags that a delivered document carried off the channel's stored list; a missing row or a Null
// list is left as it is. False when the database refused.
bool ClearInviteFlags(DbConnection& db, qint32 folderKey, const QString& delivered);

} // namespace brv
