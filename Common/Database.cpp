/*
 * Describes every table in one schema list indexed by DbTable and builds SQLite CREATE statements
 * from it. OpenDatabase makes the public folder and handles a missing database file in one of two
 * ways: it copies the program folder's template, or it creates a new file and fills it with
 * CreateDatabase. UpgradeDatabase brings an existing file up to the schema in one transaction: it
 * creates missing tables, adds missing columns, drops two obsolete tables and adds the type-2
 * exclusion if none exists. Table and column lookups ignore case and surrounding blanks, so names
 * stored in another case or with blanks are still found.
 */
#include "Database.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <array>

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
    // Built once, on first use. Column names keep mixed case (both "key" and "FolderKey"), which
    // does not matter because lookups ignore case.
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
    };
    return tables;
}

const TableSchema& schemaOf(DbTable table) {
    // Indexes by the enumerator's value, so entry n must describe the enumerator whose value is n;
    // reordering either list breaks every lookup.
    return schema()[size_t(table)];
}

QString createStatement(const TableSchema& t, const char* skipColumn = nullptr) {
    QStringList columns;
    for (const Column& c : t.columns) {
        // skipColumn leaves out the one column whose name matches exactly, with case. For example,
        // Messages without "save" lets addMissingColumns append that column at the end afterwards.
        if (skipColumn && qstrcmp(c.name, skipColumn) == 0)
            continue;
        // Only COUNTER is translated. Other words pass through as declared types, and SQLite gives
        // them affinity by its rules: LONGTEXT and TEXT(50) get TEXT, while LONG, BIT, DATETIME
        // and CURRENCY get NUMERIC.
        const QString type = qstrcmp(c.type, "COUNTER") == 0
                                 ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                 : QString::fromLatin1(c.type);
        columns << QStringLiteral("[%1] %2").arg(QLatin1String(c.name), type);
    }
    // For RunningPIDs this gives: CREATE TABLE RunningPIDs ([key] INTEGER PRIMARY KEY
    // AUTOINCREMENT, [PID] LONG);
    return QStringLiteral("CREATE TABLE %1 (%2);")
        .arg(QLatin1String(t.name), columns.join(QStringLiteral(", ")));
}

// The row that UpgradeDatabase looks for by [type]=2. Its name holds the number as text.
const QString kSizeLimitInsert =
    QStringLiteral("insert into exclusions ([name], [TYPE], [Alert]) VALUES (?, ?, ?)");
const QVariantList kSizeLimitValues = {QStringLiteral("4000000000"), 2, 1};

// Columns added to older files, in the order they are probed.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* definition;
};
// ADD COLUMN appends at the end of a table, so this order fixes where the columns land in a file
// that lacks several of them.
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

// The stored name of a table, found without regard to case and surrounding blanks.
QString storedTableName(DbConnection& db, const QString& name) {
    // Every table name is compared after trimming and upper-casing, so "files" finds a table
    // stored as "FILES" or " Files ". An empty result means no such table.
    QSqlQuery q = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    const QString wanted = name.trimmed().toUpper();
    while (q.next()) {
        const QString stored = q.value(0).toString();
        if (stored.trimmed().toUpper() == wanted)
            return stored;
    }
    return {};
}

// The auto parameter makes this a template that takes either array. It stops at the first failed
// ALTER, and the surrounding transaction then undoes the columns added before it.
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

bool createIfMissing(DbConnection& db, DbTable table, const char* skipColumn = nullptr) {
    const TableSchema& t = schemaOf(table);
    // An existing table is left as it is, even when its columns differ from the schema; only a
    // missing table is created.
    return TableExists(db, QLatin1String(t.name)) || db.exec(createStatement(t, skipColumn));
}

} // namespace

QString DatabasePath(const QString& publicPath) {
    return publicPath + QLatin1Char('/') + kDatabaseFileName;
}

QString CreateTableStatement(DbTable table) {
    return createStatement(schemaOf(table));
}

std::unique_ptr<DbConnection> OpenDatabase(const QString& publicPath, QString& error) {
    const QString path = DatabasePath(publicPath);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(publicPath)) {
        error = QStringLiteral("The folder %1 cannot be created.").arg(publicPath);
        return nullptr;
    }
    bool created = false;
    // A file that is already there is opened as it is; only a missing file is copied or created.
    if (!QFile::exists(path)) {
        const QString templatePath = ProgramFolder::path() + QLatin1Char('/') + kDatabaseFileName;
        if (QFile::exists(templatePath)) {
            if (!QFile::copy(templatePath, path)) {
                error = QStringLiteral("The database template cannot be copied to %1.").arg(path);
                return nullptr;
            }
            // Owner write is added to the copy, so a read-only template does not yield a database
            // that cannot be written.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        } else {
            created = true;
        }
    }
    // Only a new file is opened in Create mode. A copied file must still be there, so one that
    // vanishes in between is reported rather than recreated empty.
    auto db = std::make_unique<DbConnection>(path, created ? DbConnection::OpenMode::Create
                                                           : DbConnection::OpenMode::Existing);
    if (!db->isOpen()) {
        error = db->lastError();
        return nullptr;
    }
    // A copied template is taken as complete and is not filled again.
    if (created && !CreateDatabase(*db)) {
        error = db->lastError();
        db.reset();
        // A half-made file would be taken for a finished one at the next start.
        QFile::remove(path);
        return nullptr;
    }
    return db;
}

bool CreateDatabase(DbConnection& db) {
    // Tables, default exclusions and the install user are written in one transaction, so a failure
    // leaves none of them.
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive())
        return false;
    for (const TableSchema& t : schema()) {
        if (!db.exec(createStatement(t)))
            return false;
    }
    const QString insertName = QStringLiteral("insert into exclusions ([name]) VALUES (?)");
    // These exclusions get only a name; their type, alert and other columns stay Null.
    for (const char* name :
         {"~~ZEVIV.ICO", "DESKTOP.INI", "THUMBS.DB", "PAGEFILE.SYS", "CONFIG.SYS", "AUTOEXEC.BAT", "*.TMP"}) {
        if (!db.exec(insertName, {QString::fromLatin1(name)}))
            return false;
    }
    // The install row holds no password: the install password is a machine-wide setting.
    return db.exec(kSizeLimitInsert, kSizeLimitValues) &&
           db.exec(QStringLiteral("insert into users ([username], [password]) VALUES (?, ?)"),
                   {QStringLiteral("BRV_INSTALL"), QStringLiteral("")}) &&
           transaction.commit();
}

bool UpgradeDatabase(DbConnection& db) {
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
    // Dropped by their stored names, so a table in another case is removed too. An absent table is
    // skipped.
    for (const char* obsolete : {"upload", "uploadfiles"}) {
        const QString stored = storedTableName(db, QLatin1String(obsolete));
        if (!stored.isEmpty() && !db.exec(QStringLiteral("DROP TABLE [%1]").arg(stored)))
            return false;
    }
    // An old file's new Messages table gets its "save" column last, as the other old files have it.
    if (!createIfMissing(db, DbTable::Uploads) || !createIfMissing(db, DbTable::RunningPIDs) ||
        !createIfMissing(db, DbTable::Messages, "save") || !addMissingColumns(db, kAddedMessageColumns))
        return false;
    // Any exclusion of type 2 counts, whatever its name, so an existing one is neither replaced
    // nor duplicated.
    const bool hasSizeLimit =
        db.scalar(QStringLiteral("Select count(*) from exclusions where [type]=?"), {2}).toInt() > 0;
    if (!hasSizeLimit && !db.exec(kSizeLimitInsert, kSizeLimitValues))
        return false;
    return transaction.commit();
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
