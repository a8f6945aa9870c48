/*
 * Checks the schema that OpenDatabase makes or finds in the public folder, and what
 * UpgradeDatabase, CreateDatabase and EnsureTable add to older files, all through DbConnection's
 * exec, query and scalar. The fixture's open() connects to cWorkFolder's public path inside the
 * test's own TestEnvironment. dump and columnsOf turn a file's schema and rows into values that
 * can be compared. Further cases cover the Files index, keys that are never reused, bound values,
 * a template in the program folder, file identities that go with their rows, and two writer
 * processes sharing one file.
 */
#include "store/Database.h"

#include "ChildProcess.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/FileIdentities.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <optional>

using namespace brv;

namespace {

// Every table with its columns and every row, as text: what a start may not change.
QString dump(DbConnection& db) {
    QString out;
    // Tables are taken in name order so two dumps line up. sqlite_master also lists
    // sqlite_sequence, so a start that moves an AUTOINCREMENT counter changes the dump as well.
    QSqlQuery tables = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
    QStringList names;
    while (tables.next()) {
        names << tables.value(0).toString();
        out += tables.value(1).toString() + '\n';
    }
    for (const QString& name : names) {
        QSqlQuery rows = db.query(QStringLiteral("SELECT * FROM [%1]").arg(name));
        while (rows.next()) {
            // Values are joined with '|', so a changed value, an added column or an extra row all
            // alter the text.
            for (int i = 0; i < rows.record().count(); ++i)
                out += rows.value(i).toString() + '|';
            out += '\n';
        }
    }
    return out;
}

QStringList columnsOf(DbConnection& db, const QString& table) {
    QStringList names;
    QSqlQuery q = db.query("SELECT name FROM pragma_table_info(?)", {table});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

class DatabaseTest : public ::testing::Test {
protected:
    // EXPECT_TRUE records a failure but still returns, so the result may be null.
    std::unique_ptr<DbConnection> open() {
        QString error;
        auto db = OpenDatabase(folders.PublicPath(), error);
        EXPECT_TRUE(db) << error.toStdString();
        return db;
    }

    test::TestEnvironment env;
    // Members are built in declaration order, so env exists before folders is made.
    cWorkFolder folders;
};

} // namespace

TEST_F(DatabaseTest, NewFileHasTheTablesAndDefaultRows) {
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(QFile::exists(env.path("common/Brisvane/Data/brv.mdb")));
    QStringList tables;
    QSqlQuery q = db->query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid");
    while (q.next())
        tables << q.value(0).toString();
    EXPECT_EQ(tables, QStringList({"ErrorLog", "Files", "Folders", "Channels", "Exclusions", "Users",
                                   "Uploads", "RunningPIDs", "Messages", "Outbox", "WizardHolds",
                                   "FileIdentities", "UploadSources", "WaitingMarks"}));
    EXPECT_EQ(columnsOf(*db, "Messages").last(), "Message");

    QStringList rules;
    QSqlQuery ex = db->query("SELECT [key], [name], [type], [alert] FROM exclusions ORDER BY [key]");
    while (ex.next())
        rules << QStringLiteral("%1 %2 %3 %4")
                     .arg(ex.value(0).toString(), ex.value(1).toString(), ex.value(2).toString(),
                          ex.value(3).toString());
    // In the first seven rules, type and alert are NULL, and toString turns NULL into an empty
    // string, hence the trailing spaces.
    EXPECT_EQ(rules, QStringList({"1 ~~ZEVIV.ICO  ", "2 DESKTOP.INI  ", "3 THUMBS.DB  ", "4 PAGEFILE.SYS  ",
                                  "5 CONFIG.SYS  ", "6 AUTOEXEC.BAT  ", "7 *.TMP  ", "8 4000000000 2 1"}));
    QSqlQuery user = db->query("SELECT [key], [username], [password] FROM users");
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toInt(), 1);
    EXPECT_EQ(user.value(1).toString(), "BRV_INSTALL");
    EXPECT_EQ(user.value(2).toString(), "");
    EXPECT_FALSE(user.next());
    EXPECT_EQ(db->scalar("PRAGMA journal_mode").toString(), "wal");
}

TEST_F(DatabaseTest, UpgradeOfACurrentFileChangesNothing) {
    auto db = open();
    ASSERT_TRUE(UpgradeDatabase(*db));
    const QString before = dump(*db);
    // The first connection is closed before the second open, so the second upgrade meets the file
    // as a new start would.
    db.reset();
    db = open();
    ASSERT_TRUE(UpgradeDatabase(*db));
    EXPECT_EQ(dump(*db), before);
}

TEST_F(DatabaseTest, OldSchemaIsUpgraded) {
    QDir().mkpath(folders.PublicPath());
    {
        DbConnection old(DatabasePath(folders.PublicPath()), DbConnection::OpenMode::Create);
        // The old names use other cases and a trailing space ("MESSAGES "), and upload and
        // UploadFiles are obsolete tables.
        for (const char* sql : {
                 "CREATE TABLE Files ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [FolderKey] LONG, [Filename] "
                 "LONGTEXT, [OldName] LONGTEXT)",
                 "CREATE TABLE Folders ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [Folder] LONGTEXT)",
                 "CREATE TABLE EXCLUSIONS ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [name] TEXT(255))",
                 "CREATE TABLE Users ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [username] TEXT(50))",
                 "CREATE TABLE [MESSAGES ] ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [ID] LONG)",
                 "CREATE TABLE upload ([key] INTEGER PRIMARY KEY AUTOINCREMENT)",
                 "CREATE TABLE UploadFiles ([key] INTEGER PRIMARY KEY AUTOINCREMENT)",
                 "INSERT INTO EXCLUSIONS ([name]) VALUES ('*.TMP')",
             })
            ASSERT_TRUE(old.exec(sql)) << old.lastError().toStdString();
    }
    auto db = open();
    ASSERT_TRUE(UpgradeDatabase(*db)) << db->lastError().toStdString();

    // New columns are appended after the existing ones; none are dropped or renamed.
    EXPECT_EQ(columnsOf(*db, "Files"),
              QStringList({"key", "FolderKey", "Filename", "OldName", "Version", "Sequence", "TokenMedia"}));
    EXPECT_EQ(columnsOf(*db, "EXCLUSIONS"),
              QStringList({"key", "name", "Custom", "Type", "Alert", "Folderkey"}));
    EXPECT_EQ(columnsOf(*db, "Users"), QStringList({"key", "username", "Sex", "DOB"}));
    EXPECT_EQ(columnsOf(*db, "MESSAGES "), QStringList({"key", "ID", "mode", "urlcaption", "save"}));
    EXPECT_FALSE(TableExists(*db, "upload"));
    EXPECT_FALSE(TableExists(*db, "uploadfiles"));
    // TableExists matches " messages" to "MESSAGES ", so the lookup ignores case and surrounding
    // spaces. ColumnExists below does the same.
    EXPECT_TRUE(TableExists(*db, " messages"));
    EXPECT_TRUE(TableExists(*db, "uploads"));
    EXPECT_TRUE(TableExists(*db, "RUNNINGPIDS"));
    EXPECT_TRUE(TableExists(*db, "Outbox"));
    EXPECT_TRUE(TableExists(*db, "WizardHolds"));
    EXPECT_TRUE(TableExists(*db, "FileIdentities"));
    EXPECT_TRUE(TableExists(*db, "UploadSources"));
    EXPECT_TRUE(ColumnExists(*db, "files", " VERSION "));
    EXPECT_EQ(
        db->scalar("SELECT count(*) FROM exclusions WHERE [type] = 2 AND [name] = '4000000000'").toInt(), 1);
    // 2 rows: the old '*.TMP' row plus the added type 2 rule. The other default rows are not put
    // into an existing table.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM exclusions").toInt(), 2);
}

// A file's identity goes with its row, whichever program deletes it; the rows of other files keep theirs.
TEST_F(DatabaseTest, AFileRowTakesItsIdentityAlong) {
    auto db = open();
    ASSERT_TRUE(db);
    for (const int key : {1, 2}) {
        ASSERT_TRUE(db->exec("insert into files ([key], [Filename]) values (?, 'x')", {key}));
        // The inode is key shifted left by 62: 2^62 for key 1 and 2^63 for key 2. 2^63 sets the
        // top bit, so reading it back through toLongLong checks that no bit is lost.
        ASSERT_TRUE(FileIdentities(*db).Record(key, {7, quint64(key) << 62, 5}));
    }
    // A plain SQL delete, with no FileIdentities call, must still take the identity of key 1 with
    // it.
    ASSERT_TRUE(db->exec("delete from files where [key]=1"));
    QSqlQuery left = db->query("select [FileKey], [Inode] from FileIdentities");
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.value(0).toInt(), 2);
    EXPECT_EQ(quint64(left.value(1).toLongLong()), quint64(2) << 62) << "all 64 bits";
    EXPECT_FALSE(left.next());
}

// An outbox made before its entries kept whether the user was told of a refusal, and before they had ids of
// their own, gets those columns, from the upgrade and from a program that finds the file before any upgrade,
// also inside a transaction of its own (as when it keeps a channel's removal); the waiting entries stay as
// they are, and each gets an id no other entry has.
TEST_F(DatabaseTest, AnOlderOutboxGetsItsAddedColumns) {
    enum class Way { Upgrade, Program, ProgramInItsTransaction };
    for (const Way way : {Way::Upgrade, Way::Program, Way::ProgramInItsTransaction}) {
        SCOPED_TRACE(int(way));
        // A fresh environment and work folder for each way, so every way starts from a new file.
        test::TestEnvironment fresh;
        const cWorkFolder freshFolders;
        auto db = [&] {
            QString error;
            return OpenDatabase(freshFolders.PublicPath(), error);
        }();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DROP TABLE Outbox"));
        ASSERT_TRUE(
            db->exec("CREATE TABLE Outbox ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [FolderKey] LONG, "
                     "[Kind] LONG, [Created] DATETIME, [Document] LONGTEXT, [Settles] LONGTEXT)"));
        // The first entry's refusal was told, by a notice under its key made negative.
        for (const char* document : {"<TOLD/>", "<UNTOLD/>"})
            ASSERT_TRUE(db->exec("INSERT INTO Outbox ([FolderKey], [Kind], [Document]) VALUES (3, 1, ?)",
                                 {QString::fromLatin1(document)}));
        // ID -1 is the first entry's key made negative, so the first entry reads Told 1 and the
        // second 0.
        ASSERT_TRUE(db->exec("INSERT INTO Messages ([ID], [Subject]) VALUES (-1, 'Channel not sent')"));
        if (way == Way::Upgrade) {
            ASSERT_TRUE(UpgradeDatabase(*db)) << db->lastError().toStdString();
        } else {
            std::optional<DbConnection::Transaction> transaction;
            if (way == Way::ProgramInItsTransaction) {
                ASSERT_TRUE(transaction.emplace(*db).isActive());
            }
            ASSERT_TRUE(EnsureTable(*db, DbTable::Outbox)) << db->lastError().toStdString();
            // Commits only when a transaction was opened; otherwise this check passes at once.
            ASSERT_TRUE(!transaction || transaction->commit());
        }
        EXPECT_EQ(columnsOf(*db, "Outbox"), QStringList({"key", "FolderKey", "Kind", "Created", "Document",
                                                         "Settles", "Told", "EntryId"}));
        QSqlQuery rows =
            db->query("SELECT [Document], ifnull([Told],0), [EntryId] FROM Outbox ORDER BY [key]");
        QStringList told;
        QSet<QString> ids;
        while (rows.next()) {
            told << rows.value(0).toString() + ' ' + rows.value(1).toString();
            const QString id = rows.value(2).toString();
            // 32 lowercase hex characters. The set's size of 2 below shows the two entries got
            // different ids.
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
            ids << id;
        }
        EXPECT_EQ(told, QStringList({"<TOLD/> 1", "<UNTOLD/> 0"}));
        EXPECT_EQ(ids.size(), 2);
    }
}

TEST_F(DatabaseTest, FilesAreFoundByFolderAndPathThroughAnIndex) {
    const auto plan = [](DbConnection& db) {
        QString text;
        QSqlQuery q = db.query("EXPLAIN QUERY PLAN SELECT [key] FROM files WHERE [folderkey]=? AND [path]=?",
                               {1, "/a"});
        while (q.next())
            text += q.value(3).toString();
        return text;
    };
    auto db = open();
    EXPECT_TRUE(plan(*db).contains("INDEX FilesFolderPath (FolderKey=? AND Path=?)"))
        << plan(*db).toStdString();
    // An older file gets the index from the upgrade, once.
    ASSERT_TRUE(db->exec("DROP INDEX FilesFolderPath"));
    ASSERT_TRUE(UpgradeDatabase(*db)) << db->lastError().toStdString();
    // The second upgrade must not add a second index; the count below is exactly 1.
    ASSERT_TRUE(UpgradeDatabase(*db)) << db->lastError().toStdString();
    EXPECT_TRUE(plan(*db).contains("INDEX FilesFolderPath (FolderKey=? AND Path=?)"))
        << plan(*db).toStdString();
    EXPECT_EQ(
        db->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Files'").toInt(),
        1);
}

TEST_F(DatabaseTest, NewMessagesTableEndsWithSave) {
    auto db = open();
    ASSERT_TRUE(db->exec("DROP TABLE Messages"));
    ASSERT_TRUE(UpgradeDatabase(*db));
    const QStringList columns = columnsOf(*db, "Messages");
    EXPECT_EQ(columns.size(), 12);
    EXPECT_EQ(columns.last(), "save");
}

TEST_F(DatabaseTest, SizeLimitRuleComesBackWhenDeleted) {
    auto db = open();
    // Changing the rule's name keeps the row, so the upgrade must not add a second type 2 row.
    ASSERT_TRUE(db->exec("UPDATE exclusions SET [name] = '10' WHERE [type] = 2"));
    ASSERT_TRUE(UpgradeDatabase(*db));
    EXPECT_EQ(db->scalar("SELECT count(*) FROM exclusions WHERE [type] = 2").toInt(), 1);
    ASSERT_TRUE(db->exec("DELETE FROM exclusions WHERE [type] = ?", {2}));
    ASSERT_TRUE(UpgradeDatabase(*db));
    // Once the row is deleted, the upgrade puts the rule back with its default name.
    EXPECT_EQ(db->scalar("SELECT [name] FROM exclusions WHERE [type] = 2").toString(), "4000000000");
}

TEST_F(DatabaseTest, TemplateIsCopiedAndCompleted) {
    const QString programDir = env.path("program");
    QDir().mkpath(programDir);
    {
        DbConnection tmpl(programDir + "/brv.mdb", DbConnection::OpenMode::Create);
        for (DbTable t : {DbTable::Files, DbTable::Folders, DbTable::Exclusions, DbTable::Users})
            ASSERT_TRUE(tmpl.exec(CreateTableStatement(t)));
        ASSERT_TRUE(tmpl.exec("INSERT INTO users ([username]) VALUES ('template')"));
    }
    ProgramFolder::setPath(programDir);
    auto db = open();
    ProgramFolder::setPath({});
    ASSERT_TRUE(db);
    ASSERT_TRUE(UpgradeDatabase(*db));
    // The template's row stays and no default user is added. Exclusions gains one row from the
    // upgrade, although the template had none.
    EXPECT_EQ(db->scalar("SELECT [username] FROM users").toString(), "template");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM exclusions").toInt(), 1);
    EXPECT_TRUE(TableExists(*db, "Messages"));
    // The template is copied, not moved.
    EXPECT_TRUE(QFile::exists(programDir + "/brv.mdb"));
}

TEST_F(DatabaseTest, KeysAreNeverReused) {
    auto db = open();
    ASSERT_TRUE(db->exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {100}));
    ASSERT_TRUE(db->exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {101}));
    const int last = db->scalar("SELECT max([key]) FROM RunningPIDs").toInt();
    ASSERT_TRUE(db->exec("DELETE FROM RunningPIDs"));
    ASSERT_TRUE(db->exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {102}));
    // AUTOINCREMENT continues past the highest key used so far: keys 1 and 2, then after the
    // delete 3, not 1.
    EXPECT_GT(db->scalar("SELECT [key] FROM RunningPIDs").toInt(), last);
}

TEST_F(DatabaseTest, UnopenableDatabaseReportsWhy) {
    // A file sits where the path needs a folder, so OpenDatabase cannot make its folders.
    test::TestEnvironment::writeFile(env.path("common/Brisvane"), "a file where the folder should be");
    QString error;
    EXPECT_FALSE(OpenDatabase(folders.PublicPath(), error));
    EXPECT_FALSE(error.isEmpty());
    // Without OpenMode::Create a connection does not make the file.
    DbConnection missing(env.path("none/brv.mdb"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(QFile::exists(env.path("none/brv.mdb")));
}

TEST_F(DatabaseTest, ValuesAreBoundNotSpliced) {
    auto db = open();
    const QString name = "x'); DROP TABLE Files; --";
    ASSERT_TRUE(db->exec("INSERT INTO exclusions ([name]) VALUES (?)", {name}));
    EXPECT_TRUE(TableExists(*db, "Files"));
    // The text is stored exactly as given, and the Files table is still there.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM exclusions WHERE [name] = ?", {name}).toInt(), 1);
}

BRV_TEST_CHILD(db_writer) {
    // args are the database path and the number of rows. Exit codes 2 to 4 name the step that
    // failed.
    DbConnection db(args.value(0));
    if (!db.isOpen())
        return 2;
    const int rows = args.value(1).toInt();
    for (int i = 0; i < rows; ++i) {
        // Half the rows go in alone, half in a transaction that reads before it writes.
        if (i % 2 == 0) {
            if (!db.exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {i}))
                return 3;
            continue;
        }
        DbConnection::Transaction t(db);
        const int count = db.scalar("SELECT count(*) FROM RunningPIDs").toInt();
        // The count is read inside the transaction before the write, so each process moves from
        // reading to writing while the other writes too.
        if (!t.isActive() || !db.exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {count}) || !t.commit())
            return 4;
    }
    return 0;
}

TEST_F(DatabaseTest, TwoProcessesWriteAtOnce) {
    auto db = open();
    const QString path = db->path();
    constexpr int kRows = 300;
    auto a = test::startChild("db_writer", {path, QString::number(kRows)});
    auto b = test::startChild("db_writer", {path, QString::number(kRows)});
    for (auto* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    // 2 × 300 = 600: not one row from either process may be lost.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM RunningPIDs").toInt(), 2 * kRows);
}
