#pragma once

#include "BRV_Tx_ID_Common.h"
#include "GatewayProtocol.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace brv {

class DbConnection;
class Responder;
class TimeZoneSource;
class cConnect;

// The client-details document (request 9): the computer, the client's id, the responder's version, the
// time zone and the poll address.
QString ClientDetailsXml(const ClientIdentity& identity, const QString& pollUrl,
                         const TimeZoneSource* zone = nullptr);
// The database document (request 10): every user table, row by row and column by column. No column that
// may hold a password or another credential is sent, whatever the table. Kept as "debug.xml" in MiscPath in
// debug mode. Null when a table cannot be read.
std::optional<QString> ClientDatabaseXml(DbConnection& db, const ClientIdentity& identity, bool debugMode,
                                         const QString& miscPath);
// The answer of request 11.
inline QString EmptyClientData() {
    return {};
}
// The version as major.minor.revision, each a plain number ("3.01.0083" gives "3.1.83").
QString PlainVersion(const QString& version);

// One try; a reply with errors is recorded (1013).
void SendClientData(cConnect& session, qint32 nRequestKey, ClientData nType, const QString& cDataString);
enum class FolderFixOutcome {
    Delivered,    // the service took the document
    NotBuilt,     // the database could not be read; nothing was sent
    NotDelivered, // every try failed (recorded as 1006)
};
// Request 14: builds the folder's (or every folder's, for 0) full content index and sends it, trying again
// for at most five minutes or a hundred tries. The rows it described are settled only once the service took
// it; rows that cannot be settled stay pending for the next index.
FolderFixOutcome SendFolderFix(Responder& responder, qint32 key);

} // namespace brv
