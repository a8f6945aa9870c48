#pragma once

#include "DbConnection.h"

#include <QFileDevice>
#include <QString>
#include <memory>

namespace brv {

inline const QString kDatabaseFileName = QStringLiteral("brv.mdb");

// The tables of the shared database, in the order they are created.
enum class DbTable {
    ErrorLog,
    Files,
    Folders,
    Channels,
    Exclusions,
    Users,
    Uploads,
    RunningPIDs,
    Messages,
    Outbox,
    WizardHolds,
    FileIdentities,
    UploadSources,
    WaitingMarks
};

QString DatabasePath(const QString& publicPath);
// The lock file beside the database under which its creation and upgrade run, one process at a time.
QString DatabaseLockPath(const QString& databasePath);
// The lock file beside the database whose locks say which program sends which entry of the outbox.
QString OutboxLockPath(const QString& databasePath);
// The mark beside the database that the service has taken that entry of the outbox, kept until the entry is
// settled; and the name pattern of every such mark.
QString OutboxAnsweredPath(const QString& databasePath, qint64 key);
QString OutboxAnsweredPattern(const QString& databasePath);
// Every user of the machine reaches the database and the files beside it through the data folder's group.
inline constexpr QFileDevice::Permissions kDatabaseFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
// The statement that creates a table, as the database's creation uses it.
QString CreateTableStatement(DbTable table);

// Opens the shared database in publicPath (creating the folder when missing). A missing file is copied from
// the template "brv.mdb" of the program folder when there is one, else created with its tables and default
// rows; either way it appears whole or not at all, and an existing file is never replaced or removed. The
// files are made readable and writable by owner and group. Returns null, with the reason in error, when the
// database cannot be opened or created.
std::unique_ptr<DbConnection> OpenDatabase(const QString& publicPath, QString& error);
// Creates those of the fourteen tables that are missing, the default rows of the tables it created and the
// index of Files by folder and path, all or nothing.
bool CreateDatabase(DbConnection& db);
// Brings the schema of an older file up to date, under the schema lock; a file that is up to date is left
// unchanged. On false the reason is in db.lastError().
bool UpgradeDatabase(DbConnection& db);
// Creates the table when the database lacks it, as a program does that finds a file no upgrade has reached.
bool EnsureTable(DbConnection& db, DbTable table);
// Names compare trimmed and without regard to case.
bool TableExists(DbConnection& db, const QString& name);
bool ColumnExists(DbConnection& db, const QString& table, const QString& column);

} // namespace brv
