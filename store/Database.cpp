#include "Database.h"

#include "FileLock.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

namespace brv {

namespace {

struct Column {
    const char* name;
    const char* type;
};

struct TableSchema {
    DbTable table;
    const char* name;
    std::vector<Column> columns;
};

// The column types keep the words of the original schema as declared types; COUNTER becomes a key that
// is never handed out twice.
const std::vector<TableSchema>& schema() {
    static const std::vector<TableSchema> tables = {
        {DbTable::ErrorLog,
         "ErrorLog",
         {{"key", "COUNTER"},
          {"code", "LONG"},
          {"source", "LONG"},
          {"count", "LONG"},
          {"date", "DATETIME"},
          {"name", "TEXT(50)"},
          {"description", "LONGTEXT"}}},
        {DbTable::Files,
         "Files",
         {{"key", "COUNTER"},
          {"FolderKey", "LONG"},
          {"UserKey", "LONG"},
          {"Size", "CURRENCY"},
          {"Attributes", "LONG"},
          {"ModDateTime", "DATETIME"},
          {"CreateDateTime", "DATETIME"},
          {"Changed", "BIT"},
          {"New", "BIT"},
          {"Deleted", "BIT"},
          {"Renamed", "BIT"},
          {"WizardChange", "BIT"},
          {"TokenMedia", "BIT"},
          {"Version", "LONG"},
          {"Sequence", "LONG"},
          {"Title", "LONGTEXT"},
          {"Description", "LONGTEXT"},
          {"Path", "LONGTEXT"},
          {"Cargo", "LONGTEXT"},
          {"Filename", "LONGTEXT"},
          {"OldName", "LONGTEXT"}}},
        {DbTable::Folders,
         "Folders",
         {{"key", "COUNTER"},
          {"UserKey", "LONG"},
          {"Type", "LONG"},
          {"New", "BIT"},
          {"Deleted", "BIT"},
          {"AddToScan", "BIT"},
          {"Folder", "LONGTEXT"}}},
        {DbTable::Channels,
         "Channels",
         {{"key", "COUNTER"},
          {"FolderKey", "LONG"},
          {"Changed", "BIT"},
          {"Turbo", "BIT"},
          {"Title", "LONGTEXT"},
          {"Description", "LONGTEXT"},
          {"InvitationList", "LONGTEXT"},
          {"InvitationSubject", "LONGTEXT"},
          {"InvitationMessage", "LONGTEXT"}}},
        {DbTable::Exclusions,
         "Exclusions",
         {{"key", "COUNTER"},
          {"name", "TEXT(255)"},
          {"type", "LONG"},
          {"folderkey", "LONG"},
          {"alert", "BIT"},
          {"custom", "BIT"}}},
        {DbTable::Users,
         "Users",
         {{"key", "COUNTER"},
          {"username", "TEXT(50)"},
          {"WindowsUser", "TEXT(50)"},
          {"Sex", "TEXT(1)"},
          {"DOB", "DATETIME"},
          {"password", "LONGTEXT"},
          {"rememberme", "BIT"},
          {"autologin", "BIT"},
          {"SettingXML", "LONGTEXT"}}},
        {DbTable::Uploads,
         "Uploads",
         {{"key", "COUNTER"},
          {"FileKey", "LONG"},
          {"RemoteKey", "LONG"},
          {"CurrentBlock", "LONG"},
          {"TotalBlocks", "LONG"},
          {"TotalBytes", "CURRENCY"},
          {"SentBytes", "CURRENCY"},
          {"PercentComplete", "LONG"},
          {"ElapsedTime", "SINGLE"},
          {"Complete", "BIT"},
          {"Resolution", "LONG"},
          {"RequestDate", "DATETIME"},
          {"RequestKey", "LONG"},
          {"Type", "LONG"},
          {"Error", "BIT"},
          {"ErrorCode", "LONG"},
          {"InProgress", "BIT"}}},
        {DbTable::RunningPIDs, "RunningPIDs", {{"key", "COUNTER"}, {"PID", "LONG"}}},
        {DbTable::Messages,
         "Messages",
         {{"key", "COUNTER"},
          {"ID", "LONG"},
          {"Date", "DATETIME"},
          {"ExpirationDate", "DATETIME"},
          {"Ack", "BIT"},
          {"expires", "BIT"},
          {"save", "BIT"},
          {"mode", "LONG"},
          {"URL", "LONGTEXT"},
          {"URLCaption", "LONGTEXT"},
          {"Subject", "LONGTEXT"},
          {"Message", "LONGTEXT"}}},
        // What the wizard sent and the service has not taken yet, kept until it is delivered: a content index
        // with what its delivery settles, or a channel's deletion. A program sending an entry holds it (a
        // lock beside the database), so no other program sends it at the same time.
        {DbTable::Outbox,
         "Outbox",
         {{"key", "COUNTER"},
          {"FolderKey", "LONG"},
          {"Kind", "LONG"},
          {"Created", "DATETIME"},
          {"Document", "LONGTEXT"},
          {"Settles", "LONGTEXT"},
          // The user was told that the service refuses the entry.
          {"Told", "BIT"},
          // 32 random hexadecimal digits that name the entry and no other, of this database or any other: the
          // mark of the service's answer beside the database carries them.
          {"EntryId", "TEXT(32)"}}},
        // The wizards that hold Files rows flagged WizardChange: a whole folder (no FileKey) or one file. A
        // hold lives as long as its program does, by a lock in the database file.
        {DbTable::WizardHolds,
         "WizardHolds",
         {{"key", "COUNTER"}, {"FolderKey", "LONG"}, {"FileKey", "LONG"}, {"NewFolder", "BIT"}}},
        // What names a file on its disk, whatever its path: its device and inode, and its creation time's
        // fraction of a second, which tells a new file apart from a deleted one whose inode it was given. One
        // row per Files row whose file was seen, gone with it.
        {DbTable::FileIdentities,
         "FileIdentities",
         {{"FileKey", "INTEGER PRIMARY KEY"}, {"Device", "LONG"}, {"Inode", "LONG"}, {"CreatedNs", "LONG"}}},
        // The file whose first blocks went to the service for a media key, by the Files key: a later upload
        // goes on from where the service stopped only with that same file. The times are in nanoseconds.
        {DbTable::UploadSources,
         "UploadSources",
         {{"FileKey", "INTEGER PRIMARY KEY"},
          {"RemoteKey", "LONG"},
          {"Device", "LONG"},
          {"Inode", "LONG"},
          {"Size", "CURRENCY"},
          {"ModifiedNs", "LONG"},
          {"ChangedNs", "LONG"}}},
        // The responder's marks of the service's requests that no session took yet, in the order they go:
        // the command, the request and, for a refusal, its reason. They outlive the responder.
        {DbTable::WaitingMarks,
         "WaitingMarks",
         {{"key", "COUNTER"}, {"Command", "LONG"}, {"RequestKey", "LONG"}, {"ErrorCode", "LONG"}}},
    };
    return tables;
}

const TableSchema& schemaOf(DbTable table) {
    return schema()[size_t(table)];
}

QString createStatement(const TableSchema& t, const char* skipColumn = nullptr) {
    QStringList columns;
    for (const Column& c : t.columns) {
        if (skipColumn && qstrcmp(c.name, skipColumn) == 0)
            continue;
        const QString type = qstrcmp(c.type, "COUNTER") == 0
                                 ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                 : QString::fromLatin1(c.type);
        columns << QStringLiteral("[%1] %2").arg(QLatin1String(c.name), type);
    }
    return QStringLiteral("CREATE TABLE %1 (%2);")
        .arg(QLatin1String(t.name), columns.join(QStringLiteral(", ")));
}

constexpr DbTable kAllTables[] = {DbTable::ErrorLog,     DbTable::Files,       DbTable::Folders,
                                  DbTable::Channels,     DbTable::Exclusions,  DbTable::Users,
                                  DbTable::Uploads,      DbTable::RunningPIDs, DbTable::Messages,
                                  DbTable::Outbox,       DbTable::WizardHolds, DbTable::FileIdentities,
                                  DbTable::UploadSources, DbTable::WaitingMarks};

// Another program's creation or upgrade takes moments; one that hangs must not hang every program after it.
constexpr std::chrono::seconds kSchemaLockTimeout{30};

const QString kFileLookupIndex = QStringLiteral("FilesFolderPath");

const QString kSizeLimitInsert =
    QStringLiteral("insert into exclusions ([name], [TYPE], [Alert]) VALUES (?, ?, ?)");
const QVariantList kSizeLimitValues = {QStringLiteral("4000000000"), 2, 1};

// Columns added to older files, in the order they are probed.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* definition;
};
const std::array<AddedColumn, 9> kAddedColumns = {{
    {"files", "version", "[Version] long"},
    {"files", "sequence", "[Sequence] long"},
    {"files", "tokenmedia", "[TokenMedia] bit"},
    {"exclusions", "custom", "[Custom] bit"},
    {"exclusions", "type", "[Type] long"},
    {"exclusions", "alert", "[Alert] bit"},
    {"exclusions", "folderkey", "[Folderkey] LONG"},
    {"users", "sex", "[Sex] TEXT(1)"},
    {"users", "dob", "[DOB] DATETIME"},
}};
const std::array<AddedColumn, 3> kAddedMessageColumns = {{
    {"messages", "mode", "[mode] LONG"},
    {"messages", "urlcaption", "[urlcaption] LONGTEXT"},
    {"messages", "save", "[save] BIT"},
}};
// The outbox's added columns, each with the statement that gives the entries kept before it their value.
struct AddedOutboxColumn {
    AddedColumn column;
    const char* fill;
};
const std::array<AddedOutboxColumn, 2> kAddedOutboxColumns = {{
    // Entries whose refusal was told before the column came have their notice in the message center, under
    // the entry's key made negative.
    {{"outbox", "told", "[Told] BIT"},
     "UPDATE outbox SET [told]=1 WHERE -[key] IN (SELECT [ID] FROM messages)"},
    {{"outbox", "entryid", "[EntryId] TEXT(32)"},
     "UPDATE outbox SET [entryid]=lower(hex(randomblob(16))) WHERE [entryid] IS NULL"},
}};

// The stored name of a table, found without regard to case and surrounding blanks.
QString storedTableName(DbConnection& db, const QString& name) {
    QSqlQuery q = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    const QString wanted = name.trimmed().toUpper();
    while (q.next()) {
        const QString stored = q.value(0).toString();
        if (stored.trimmed().toUpper() == wanted)
            return stored;
    }
    return {};
}

bool addMissingColumns(DbConnection& db, const auto& columns) {
    for (const AddedColumn& c : columns) {
        if (ColumnExists(db, QLatin1String(c.table), QLatin1String(c.column)))
            continue;
        // The table's own stored name, which may differ in case or blanks from the one probed for.
        const QString table = storedTableName(db, QLatin1String(c.table));
        if (!db.exec(
                QStringLiteral("ALTER TABLE [%1] ADD COLUMN %2").arg(table, QLatin1String(c.definition))))
            return false;
    }
    return true;
}

// Finding a file's row by its folder and path is what every change the detector records starts with.
bool addFileLookupIndex(DbConnection& db) {
    const QString files = storedTableName(db, QStringLiteral("Files"));
    if (files.isEmpty() || !ColumnExists(db, files, QStringLiteral("FolderKey")) ||
        !ColumnExists(db, files, QStringLiteral("Path")))
        return true;
    return db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS [%1] ON [%2] ([FolderKey], [Path])")
                       .arg(kFileLookupIndex, files));
}

bool createIfMissing(DbConnection& db, DbTable table, const char* skipColumn = nullptr) {
    const TableSchema& t = schemaOf(table);
    return TableExists(db, QLatin1String(t.name)) || db.exec(createStatement(t, skipColumn));
}

// A file's identity goes with its row, whichever program deletes the row; and the rows of a file are found
// through its identity, as a vanished name's other names are, without a look through the folder's rows.
bool addIdentityUpkeep(DbConnection& db) {
    if (!db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS [FileIdentitiesByFile] ON FileIdentities "
                                "([Inode], [Device])")))
        return false;
    const QString files = storedTableName(db, QStringLiteral("Files"));
    return files.isEmpty() ||
           db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS [FileIdentityGoes] AFTER DELETE ON [%1] "
                                  "BEGIN DELETE FROM FileIdentities WHERE [FileKey]=old.[key]; END")
                       .arg(files));
}

// SQLite's companion files of a database. They outlive a database deleted behind the programs' backs and
// would be replayed into a new file of the same name.
const char* const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

void removeCompanions(const QString& path) {
    for (const char* suffix : kCompanionSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

bool copyInto(const QString& from, QFile& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError || to.write(chunk) != chunk.size())
            return false;
    }
    return to.flush();
}

// Builds a new database (from the program folder's template when there is one) in a file of its own beside
// the final one and moves it into place whole, so that no program ever opens a half-made database and a
// failure leaves nothing behind but what this process made. Runs under the schema lock.
bool placeNewDatabase(const QString& path, QString& error) {
    QTemporaryFile building(path + QStringLiteral(".XXXXXX"));
    if (!building.open() || !building.setPermissions(kDatabaseFilePermissions)) {
        error = QStringLiteral("The database %1 cannot be created: %2").arg(path, building.errorString());
        return false;
    }
    const QString templatePath = ProgramFolder::path() + QLatin1Char('/') + kDatabaseFileName;
    const bool fromTemplate = QFile::exists(templatePath);
    if (fromTemplate && !copyInto(templatePath, building)) {
        error = QStringLiteral("The database template cannot be copied to %1.").arg(path);
        return false;
    }
    building.close();
    const QString buildingPath = building.fileName();
    bool built = false;
    {
        DbConnection db(buildingPath);
        built = db.isOpen() && (fromTemplate || CreateDatabase(db));
        if (!built)
            error = db.lastError();
    }
    // Closing the last connection folds the write-ahead log into the file; a log left over would be lost.
    if (built && QFile::exists(buildingPath + QStringLiteral("-wal"))) {
        built = false;
        error = QStringLiteral("The new database %1 could not be completed.").arg(path);
    }
    if (built) {
        removeCompanions(path);
        // Never replaces a file: only a missing database is ever created.
        built = QFile::rename(buildingPath, path);
        if (!built)
            error = QStringLiteral("The new database cannot be moved to %1.").arg(path);
    }
    removeCompanions(buildingPath);
    building.setAutoRemove(!built);
    return built;
}

bool hasOutboxColumns(DbConnection& db) {
    return std::ranges::all_of(kAddedOutboxColumns, [&](const AddedOutboxColumn& added) {
        return ColumnExists(db, QLatin1String(added.column.table), QLatin1String(added.column.column));
    });
}

// A column and the values of the entries kept before it come in one step, under the write lock, so that no
// program ever reads an entry without them; a program that finds a column there when it has the lock finds
// its values too. Runs in the caller's transaction when there is one.
bool addOutboxColumns(DbConnection& db) {
    if (hasOutboxColumns(db))
        return true;
    std::optional<DbConnection::Transaction> own;
    if (!db.inTransaction() && !own.emplace(db).isActive())
        return false;
    for (const AddedOutboxColumn& added : kAddedOutboxColumns) {
        if (ColumnExists(db, QLatin1String(added.column.table), QLatin1String(added.column.column)))
            continue;
        if (db.lastFailed() || !addMissingColumns(db, std::array{added.column}) ||
            !db.exec(QLatin1String(added.fill)))
            return false;
    }
    return !own || own->commit();
}

} // namespace

QString DatabasePath(const QString& publicPath) {
    return publicPath + QLatin1Char('/') + kDatabaseFileName;
}

QString DatabaseLockPath(const QString& databasePath) {
    return databasePath + QStringLiteral(".lock");
}

QString OutboxLockPath(const QString& databasePath) {
    return databasePath + QStringLiteral(".outbox.lock");
}

QString OutboxAnsweredPath(const QString& databasePath, qint64 key) {
    return databasePath + QStringLiteral(".outbox.%1.answered").arg(key);
}

QString OutboxAnsweredPattern(const QString& databasePath) {
    return QFileInfo(databasePath).fileName() + QStringLiteral(".outbox.*.answered");
}

QString CreateTableStatement(DbTable table) {
    return createStatement(schemaOf(table));
}

std::unique_ptr<DbConnection> OpenDatabase(const QString& publicPath, QString& error) {
    const QString path = DatabasePath(publicPath);
    if (!QDir().mkpath(publicPath)) {
        error = QStringLiteral("The folder %1 cannot be created.").arg(publicPath);
        return nullptr;
    }
    {
        FileLock lock(DatabaseLockPath(path), kDatabaseFilePermissions);
        if (!lock.lock(kSchemaLockTimeout)) {
            error = lock.errorString();
            return nullptr;
        }
        if (!QFileInfo::exists(path) && !placeNewDatabase(path, error))
            return nullptr;
    }
    auto db = std::make_unique<DbConnection>(path);
    if (!db->isOpen()) {
        error = db->lastError();
        return nullptr;
    }
    return db;
}

bool CreateDatabase(DbConnection& db) {
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive())
        return false;
    bool made[std::size(kAllTables)] = {};
    for (DbTable table : kAllTables) {
        const QString name = QLatin1String(schemaOf(table).name);
        made[size_t(table)] = !TableExists(db, name);
        if (made[size_t(table)] && !db.exec(createStatement(schemaOf(table))))
            return false;
    }
    if (made[size_t(DbTable::Exclusions)]) {
        const QString insertName = QStringLiteral("insert into exclusions ([name]) VALUES (?)");
        for (const char* name : {"~~ZEVIV.ICO", "DESKTOP.INI", "THUMBS.DB", "PAGEFILE.SYS", "CONFIG.SYS",
                                 "AUTOEXEC.BAT", "*.TMP"}) {
            if (!db.exec(insertName, {QString::fromLatin1(name)}))
                return false;
        }
        if (!db.exec(kSizeLimitInsert, kSizeLimitValues))
            return false;
    }
    // The install row holds no password: the install password is a machine-wide setting.
    if (made[size_t(DbTable::Users)] &&
        !db.exec(QStringLiteral("insert into users ([username], [password]) VALUES (?, ?)"),
                 {QStringLiteral("BRV_INSTALL"), QStringLiteral("")}))
        return false;
    return addFileLookupIndex(db) && addIdentityUpkeep(db) && transaction.commit();
}

bool UpgradeDatabase(DbConnection& db) {
    FileLock lock(DatabaseLockPath(db.path()), kDatabaseFilePermissions);
    if (!lock.lock(kSchemaLockTimeout)) {
        db.recordFailure(lock.errorString());
        return false;
    }
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive())
        return false;
    // A file without one of the core tables gets it, so the probes below always find their table.
    for (DbTable table : {DbTable::ErrorLog, DbTable::Files, DbTable::Folders, DbTable::Channels,
                          DbTable::Exclusions, DbTable::Users}) {
        if (!createIfMissing(db, table))
            return false;
    }
    if (!addMissingColumns(db, kAddedColumns))
        return false;
    for (const char* obsolete : {"upload", "uploadfiles"}) {
        const QString stored = storedTableName(db, QLatin1String(obsolete));
        if (!stored.isEmpty() && !db.exec(QStringLiteral("DROP TABLE [%1]").arg(stored)))
            return false;
    }
    // An old file's new Messages table gets its "save" column last, as the other old files have it.
    if (!createIfMissing(db, DbTable::Uploads) || !createIfMissing(db, DbTable::RunningPIDs) ||
        !createIfMissing(db, DbTable::Messages, "save") || !addMissingColumns(db, kAddedMessageColumns) ||
        !createIfMissing(db, DbTable::Outbox) || !addOutboxColumns(db) ||
        !createIfMissing(db, DbTable::WizardHolds) || !createIfMissing(db, DbTable::FileIdentities) ||
        !addIdentityUpkeep(db) || !createIfMissing(db, DbTable::UploadSources) ||
        !createIfMissing(db, DbTable::WaitingMarks))
        return false;
    const QVariant sizeLimits =
        db.scalar(QStringLiteral("Select count(*) from exclusions where [type]=?"), {2});
    if (db.lastFailed())
        return false;
    if (sizeLimits.toInt() == 0 && !db.exec(kSizeLimitInsert, kSizeLimitValues))
        return false;
    return addFileLookupIndex(db) && transaction.commit();
}

bool EnsureTable(DbConnection& db, DbTable table) {
    // Another program may create it at the same moment.
    if (!createIfMissing(db, table) && !TableExists(db, QLatin1String(schemaOf(table).name)))
        return false;
    if (table == DbTable::FileIdentities)
        return addIdentityUpkeep(db);
    if (table != DbTable::Outbox)
        return true;
    return addOutboxColumns(db);
}

bool TableExists(DbConnection& db, const QString& name) {
    return !storedTableName(db, name).isEmpty();
}

bool ColumnExists(DbConnection& db, const QString& table, const QString& column) {
    const QString stored = storedTableName(db, table);
    if (stored.isEmpty())
        return false;
    QSqlQuery q = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {stored});
    const QString wanted = column.trimmed().toUpper();
    while (q.next()) {
        if (q.value(0).toString().trimmed().toUpper() == wanted)
            return true;
    }
    return false;
}

} // namespace brv
