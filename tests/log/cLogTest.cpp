/*
 * Tests cLog's error table through record(), which runs Init, OpenLog, setting Source and
 * WriteError on a fresh cLog per call, and reads results on the fixture's own database connection.
 * The cases fix when a record folds into the newest row, how long descriptions are cut, the UTC
 * time a row carries, trimming the table once it passes 250 rows, creating a missing table, and
 * raising nothing when the database or work folders cannot be used. A child-process writer lets
 * two processes log at once to show no row or count is lost.
 */
#include "cLog.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

using namespace brv;

namespace {

struct Record {
    qint32 source;
    qint32 code;
    QString name;
    QString description;
};

// One ErrorLog row as read back; the defaulted equality compares every column, count included.
struct Row {
    qint32 source;
    qint32 code;
    QString name;
    QString description;
    qint32 count;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a Row when a comparison fails instead of dumping raw bytes.
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{source " << row.source << ", code " << row.code << ", name \"" << row.name.toStdString()
               << "\", description \"" << row.description.toStdString() << "\", count " << row.count << "}";
}

// Each call uses a new cLog, so nothing carries over between records except what the table holds;
// Init and OpenLog must both run before WriteError, as the later tests show.
void record(const Record& r) {
    cLog log;
    log.Init();
    log.OpenLog();
    log.Source = r.source;
    log.WriteError(r.code, r.name, r.description);
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(folders.PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
    }

    // Read on the test's own connection, opened before any log connection: the log's connections must not
    // take its place.
    QList<Row> rows() {
        QList<Row> result;
        QSqlQuery q = db->query("SELECT [source], [code], [name], [description], [count] FROM ErrorLog "
                                "ORDER BY [key]");
        EXPECT_TRUE(q.isActive()) << db->lastError().toStdString();
        while (q.next()) {
            // Every row must hold text in name, even when the record gave a null QString.
            EXPECT_FALSE(q.value(2).isNull());
            result.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toInt()});
        }
        return result;
    }

    // Inserts rows straight into the table with code 9, source 1 and descriptions "old 0" onward,
    // all in one transaction; on a freshly made table their keys run from 1.
    void addOldRows(int count) {
        DbConnection::Transaction t(*db);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(
                db->exec("INSERT INTO ErrorLog ([code], [source], [count], [date], [name], [description]) "
                         "VALUES (?, ?, ?, ?, ?, ?)",
                         {9, 1, 1, DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), "",
                          QStringLiteral("old %1").arg(i)}));
        }
        ASSERT_TRUE(t.commit());
    }

    qint64 rowCount() { return db->scalar("SELECT count(*) FROM ErrorLog").toLongLong(); }

    test::TestEnvironment env;
    cWorkFolder folders;
    std::unique_ptr<DbConnection> db;
};

} // namespace

TEST_F(LogTest, OnlyARepeatOfTheNewestRowIsCollapsed) {
    const Record a{1, 9, "", "<root><ERROR name=\"x\">gone</ERROR></root>"};
    const Record b{1, 1002, "", "Timeout waiting for site, SendToBRV"};
    struct Case {
        const char* what;
        QList<Record> records;
        QList<Row> expected;
    };
    // A record folds only when source, code, name and description all equal the newest row
    // exactly: case matters, a trimmed stored name never equals the untrimmed one again, and a
    // null text counts as empty.
    const QList<Case> cases = {
        {"first record", {a}, {{1, 9, "", a.description, 1}}},
        {"repeat", {a, a, a}, {{1, 9, "", a.description, 3}}},
        {"only the newest row is compared",
         {a, b, a},
         {{1, 9, "", a.description, 1}, {1, 1002, "", b.description, 1}, {1, 9, "", a.description, 1}}},
        {"other source",
         {a, {2, 9, "", a.description}},
         {{1, 9, "", a.description, 1}, {2, 9, "", a.description, 1}}},
        {"other code",
         {a, {1, 11, "", a.description}},
         {{1, 9, "", a.description, 1}, {1, 11, "", a.description, 1}}},
        {"other name", {{1, 9, "x", "d"}, {1, 9, "y", "d"}}, {{1, 9, "x", "d", 1}, {1, 9, "y", "d", 1}}},
        {"description differs in case",
         {{1, 9, "", "Failed"}, {1, 9, "", "failed"}},
         {{1, 9, "", "Failed", 1}, {1, 9, "", "failed", 1}}},
        {"name with blanks is stored trimmed and never repeats",
         {{1, 9, "  net  ", "d"}, {1, 9, "  net  ", "d"}},
         {{1, 9, "net", "d", 1}, {1, 9, "net", "d", 1}}},
        {"empty texts repeat", {{4, 1006, "", ""}, {4, 1006, QString(), QString()}}, {{4, 1006, "", "", 2}}},
    };
    // The table is emptied before each case, so folding can only match rows that case wrote.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec("DELETE FROM ErrorLog"));
        for (const Record& r : c.records)
            record(r);
        EXPECT_EQ(rows(), c.expected);
    }
}

// A failed reply can be megabytes long; the table keeps its start and its length, and repeats still collapse.
TEST_F(LogTest, LongDescriptionsKeepTheirStartAndLength) {
    // 19 characters repeated 60000 times, 1140000 in all, far past the 4096-character limit.
    const QString reply = QStringLiteral("<html>Server Error ").repeated(60'000);
    const struct {
        const char* what;
        QString description;
        QString stored;
    } cases[] = {
        {"at the limit", reply.left(4096), reply.left(4096)},
        {"one past the limit", reply.left(4097), reply.left(4096) + " [... 4097 characters in all]"},
        {"a whole reply", reply,
         reply.left(4096) + QStringLiteral(" [... %1 characters in all]").arg(reply.size())},
        // An error record keeps the excerpt before the log does: the reply's length stays.
        {"an excerpt already", cLog::Excerpt(reply),
         reply.left(4096) + QStringLiteral(" [... %1 characters in all]").arg(reply.size())},
    };
    // Each description is recorded twice: the stored text must come out the same both times for
    // the second to fold in with count 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec("DELETE FROM ErrorLog"));
        record({1, 9, "", c.description});
        record({1, 9, "", c.description});
        EXPECT_EQ(rows(), QList<Row>({{1, 9, "", c.stored, 2}}));
    }
}

TEST_F(LogTest, RowsCarryTheTimeOfTheLastRecording) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    record({3, 1022, "", "delete failed"});
    const QString first = db->scalar("SELECT [date] FROM ErrorLog").toString();
    record({3, 1022, "", "delete failed"});
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    // The repeat updates the row in place: its date moves to the second recording and its count to
    // 2.
    const QString second = db->scalar("SELECT [date] FROM ErrorLog").toString();

    // Stored times are UTC text ending in Z, which fromDbTime reads back as a UTC QDateTime.
    EXPECT_TRUE(second.endsWith('Z')) << second.toStdString();
    const QDateTime firstTime = DbConnection::fromDbTime(first);
    const QDateTime secondTime = DbConnection::fromDbTime(second);
    EXPECT_EQ(secondTime.timeSpec(), Qt::UTC);
    EXPECT_LE(before, firstTime);
    EXPECT_LE(firstTime, secondTime);
    EXPECT_LE(secondTime, after);
    EXPECT_EQ(db->scalar("SELECT [count] FROM ErrorLog").toInt(), 2);
}

TEST_F(LogTest, TableIsCutBackPast250Rows) {
    struct Case {
        const char* what;
        int oldRows;
        bool repeatNewest;
        qint64 rowsLeft;
        qint64 smallestKey;
    };
    // A new row pushing the table past 250 removes the 99 oldest: 251 rows become 152 with keys
    // from 100, and 401 become 302. A repeat adds no row, so 250 stay, but a table already at 300
    // is still cut to 201.
    const QList<Case> cases = {
        {"250 rows and a new error", 250, false, 152, 100},
        {"250 rows and a repeat of the newest", 250, true, 250, 1},
        {"grown past the limit by others, and a repeat", 300, true, 201, 100},
        {"grown far past the limit", 400, false, 302, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping and recreating the table restarts its keys at 1, so smallestKey is the same in
        // every case.
        ASSERT_TRUE(db->exec("DROP TABLE ErrorLog"));
        ASSERT_TRUE(db->exec(CreateTableStatement(DbTable::ErrorLog)));
        addOldRows(c.oldRows);
        // The repeat reuses the last old row's description, "old 249" for 250 rows, so it folds
        // into that row.
        record({1, 9, "", c.repeatNewest ? QStringLiteral("old %1").arg(c.oldRows - 1) : "new"});
        EXPECT_EQ(rowCount(), c.rowsLeft);
        EXPECT_EQ(db->scalar("SELECT min([key]) FROM ErrorLog").toLongLong(), c.smallestKey);
        EXPECT_EQ(db->scalar("SELECT [count] FROM ErrorLog ORDER BY [key] DESC").toInt(),
                  c.repeatNewest ? 2 : 1);
    }
}

TEST_F(LogTest, MissingTableIsCreated) {
    ASSERT_TRUE(db->exec("DROP TABLE ErrorLog"));
    {
        // Without OpenLog the table is not made and nothing is written.
        cLog log;
        log.Init();
        log.Source = 1;
        log.WriteError(8, "", "Error sending to example.com");
    }
    EXPECT_FALSE(TableExists(*db, "ErrorLog"));

    // record() calls OpenLog, which creates the table with these column names and declared types
    // before the write.
    record({1, 8, "", "Error sending to example.com"});
    QStringList columns;
    QSqlQuery q = db->query("SELECT name, type FROM pragma_table_info('ErrorLog')");
    while (q.next())
        columns << q.value(0).toString() + ' ' + q.value(1).toString();
    EXPECT_EQ(columns, QStringList({"key INTEGER", "code LONG", "source LONG", "count LONG", "date DATETIME",
                                    "name TEXT(50)", "description LONGTEXT"}));
    EXPECT_EQ(rows(), QList<Row>({{1, 8, "", "Error sending to example.com", 1}}));
}

TEST_F(LogTest, NothingIsWrittenWithoutInit) {
    cLog log;
    // Init is needed as well: OpenLog and WriteError alone leave the table empty.
    log.OpenLog();
    log.Source = 1;
    log.WriteError(8, "", "lost");
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(LogTest, DatabaseThatIsNoDatabaseIsLeftAlone) {
    const QString path = DatabasePath(folders.PublicPath());
    // The fixture's connection is dropped and the database with its WAL and shared-memory side
    // files removed, so only the plain text file stays at that path.
    db.reset();
    for (const QString& file : {path, path + "-wal", path + "-shm"})
        QFile::remove(file);
    test::TestEnvironment::writeFile(path, "not a database");
    // Recording raises nothing, and the file's bytes show the log neither wrote to it nor replaced
    // it.
    EXPECT_NO_THROW(record({1, 8, "", "lost"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a database");
}

TEST(LogWithoutDatabase, MissingDatabaseIsNotCreated) {
    test::TestEnvironment env;
    // With no database yet, recording raises nothing and leaves the public folder empty.
    EXPECT_NO_THROW(record({1, 8, "", "lost"}));
    const QString publicPath = cWorkFolder().PublicPath();
    EXPECT_TRUE(QDir(publicPath).isEmpty()) << QDir(publicPath).entryList().join(' ').toStdString();
}

TEST(LogWithoutDatabase, UnusableWorkFoldersRaiseNothing) {
    test::TestEnvironment env;
    // A file where the user's data folder should be: the work folders cannot be made.
    test::TestEnvironment::writeFile(env.path("local/Brisvane"), "in the way");
    EXPECT_NO_THROW(record({1, 8, "", "lost"}));
}

TEST(LogWithoutDatabase, ItsBoxesGoThroughTheProgramsPrompter) {
    test::TestEnvironment env;
    // A file where all users' data folder should be: the log's work folders report it missing.
    test::TestEnvironment::writeFile(env.path("blocked"), "in the way");
    // Points the common data folder inside the blocking file, so the folder check fails.
    qputenv("BRV_COMMON_APPDATA", env.path("blocked/common").toUtf8());
    record({1, 8, "", "lost"});
    // The one box shown goes through the environment's prompter, so its text is read back instead
    // of waiting on a user.
    EXPECT_EQ(env.prompter().shownTexts(), QStringList{"The folder does not exist"});
}

// Arguments are the text, the count, and "distinct" to append the index to each text; any other
// third argument writes the same text every time.
BRV_TEST_CHILD(log_writer) {
    const QString text = args.value(0);
    const int count = args.value(1).toInt();
    const bool distinct = args.value(2) == "distinct";
    for (int i = 0; i < count; ++i)
        record({2, 1018, "", distinct ? QStringLiteral("%1 %2").arg(text).arg(i) : text});
    return 0;
}

TEST_F(LogTest, TwoProcessesLogAtOnce) {
    constexpr int kRecords = 100;
    // Starts both writers before waiting on either, so their records interleave; each gets two
    // minutes and must exit normally with code 0.
    const auto runPair = [](const QStringList& argsA, const QStringList& argsB) {
        auto a = test::startChild("log_writer", argsA);
        auto b = test::startChild("log_writer", argsB);
        for (auto* p : {a.get(), b.get()}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
        }
    };
    const QString n = QString::number(kRecords);
    runPair({"first", n, "distinct"}, {"second", n, "distinct"});
    // 200 distinct texts give 200 rows, 100 matching each writer's prefix.
    EXPECT_EQ(rowCount(), 2 * kRecords);
    for (const char* writer : {"first", "second"})
        EXPECT_EQ(
            db->scalar("SELECT count(*) FROM ErrorLog WHERE [description] LIKE ?", {QString(writer) + " %"})
                .toInt(),
            kRecords);

    // Every record of both is a repeat of the newest row, so all of them end in one row.
    runPair({"same", n, "repeat"}, {"same", n, "repeat"});
    // All 200 repeats land in one new row with count 200, so no increment from either process is
    // lost.
    EXPECT_EQ(rowCount(), 2 * kRecords + 1);
    EXPECT_EQ(rows().last(), Row({2, 1018, "", "same", 2 * kRecords}));
}
