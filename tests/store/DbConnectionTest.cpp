#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <random>

using namespace brv;

namespace {

class DbConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
        // A second program's connection, which gives up on a held lock quickly.
        other = std::make_unique<DbConnection>(db->path());
        ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 50"));
    }

    test::TestEnvironment env;
    std::unique_ptr<DbConnection> db;
    std::unique_ptr<DbConnection> other;
};

} // namespace

TEST_F(DbConnectionTest, AFailedStatementIsSeenByTheCaller) {
    struct Case {
        const char* name;
        std::function<void(DbConnection& holder, DbConnection& failing)> arrange;
    };
    const Case cases[] = {
        {"write lock held past the busy timeout",
         [](DbConnection& holder, DbConnection&) { ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE")); }},
        {"full disk",
         [](DbConnection&, DbConnection& failing) {
             const int pages = failing.scalar("PRAGMA page_count").toInt();
             ASSERT_TRUE(failing.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(*db, *other);
        const quint64 before = other->failureCount();
        EXPECT_FALSE(other->exec("INSERT INTO Folders ([Folder]) VALUES (?)", {QString(8000, 'x')}));
        EXPECT_TRUE(other->lastFailed());
        EXPECT_EQ(other->failureCount(), before + 1);
        EXPECT_FALSE(other->lastError().isEmpty());
        // Nor does a transaction pretend to have kept its writes.
        {
            DbConnection::Transaction t(*other);
            EXPECT_FALSE(t.isActive() &&
                         other->exec("INSERT INTO Folders ([Folder]) VALUES (?)", {QString(8000, 'y')}) &&
                         t.commit());
            EXPECT_TRUE(other->lastFailed());
        }
        db.reset(); // ends the held lock
        EXPECT_EQ(other->scalar("SELECT count(*) FROM Folders").toInt(), 0);
    }
}

TEST_F(DbConnectionTest, NoRowIsToldApartFromAFailure) {
    EXPECT_FALSE(db->scalar("SELECT [key] FROM Folders WHERE [key] = ?", {42}).isValid());
    EXPECT_FALSE(db->lastFailed());
    EXPECT_FALSE(db->scalar("SELECT [key] FROM NoSuchTable").isValid());
    EXPECT_TRUE(db->lastFailed());
    // The next statement that works clears it, while the count keeps every failure.
    EXPECT_TRUE(db->exec("INSERT INTO Folders ([Folder]) VALUES (?)", {"/media"}));
    EXPECT_FALSE(db->lastFailed());
    EXPECT_EQ(db->failureCount(), 1u);
}

// A statement prepared once and run again and again sees the rows of each run, holds no read between runs (a
// checkpoint of another program is not held up by it) and tells a failed run apart from a count of 0.
TEST_F(DbConnectionTest, APreparedStatementIsRunAgainAndAgain) {
    ASSERT_TRUE(db->exec("CREATE TABLE Counted ([key] INTEGER PRIMARY KEY)"));
    QSqlQuery count = db->prepared("SELECT count(*) FROM Counted");
    EXPECT_EQ(db->scalar(count).toInt(), 0);
    ASSERT_TRUE(other->exec("INSERT INTO Counted ([key]) VALUES (1)"));
    EXPECT_EQ(db->scalar(count).toInt(), 1);
    EXPECT_FALSE(db->lastFailed());
    // Its first column is 1 when a reader kept the checkpoint from its end.
    EXPECT_EQ(other->scalar("PRAGMA wal_checkpoint(TRUNCATE)").toInt(), 0);
    ASSERT_TRUE(other->exec("DROP TABLE Counted"));
    EXPECT_FALSE(db->scalar(count).isValid());
    EXPECT_TRUE(db->lastFailed());
}

// A kept statement is prepared the first time only, by text, and each run takes its own values; it too holds
// no read between runs, and a failed prepare is tried again at the next run.
TEST_F(DbConnectionTest, AKeptStatementIsPreparedOnceAndRunWithEachRunsValues) {
    ASSERT_TRUE(db->exec("CREATE TABLE Counted ([key] INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(db->exec("INSERT INTO Counted ([key]) VALUES (1), (2), (3)"));
    const auto above = [&](int key) {
        QSqlQuery& rows = db->kept("SELECT [key] FROM Counted WHERE [key] > ? ORDER BY [key]", {key});
        QList<int> keys;
        while (rows.next())
            keys << rows.value(0).toInt();
        rows.finish();
        return keys;
    };
    quint64 before = DbConnection::preparedInProcess();
    EXPECT_EQ(above(1), QList<int>({2, 3}));
    EXPECT_EQ(DbConnection::preparedInProcess() - before, 1u);
    ASSERT_TRUE(other->exec("INSERT INTO Counted ([key]) VALUES (4)"));
    before = DbConnection::preparedInProcess();
    EXPECT_EQ(above(2), QList<int>({3, 4}));
    EXPECT_EQ(above(4), QList<int>());
    EXPECT_EQ(DbConnection::preparedInProcess() - before, 0u);
    EXPECT_EQ(other->scalar("PRAGMA wal_checkpoint(TRUNCATE)").toInt(), 0);

    const QString missing = "SELECT [key] FROM Later";
    EXPECT_FALSE(db->kept(missing).isActive());
    EXPECT_TRUE(db->lastFailed());
    ASSERT_TRUE(other->exec("CREATE TABLE Later ([key] INTEGER PRIMARY KEY)"));
    QSqlQuery& later = db->kept(missing);
    EXPECT_TRUE(later.isActive());
    EXPECT_FALSE(db->lastFailed());
    later.finish();
}

TEST_F(DbConnectionTest, APreparedWriteIsRunAgainAndAgain) {
    ASSERT_TRUE(db->exec("CREATE TABLE Counted ([key] INTEGER PRIMARY KEY)"));
    QSqlQuery insert = db->prepared("INSERT INTO Counted ([key]) VALUES (?)");
    for (const int key : {1, 1, 2}) {
        insert.bindValue(0, key);
        const bool added = db->exec(insert);
        EXPECT_EQ(added, !db->lastFailed()) << key;
    }
    EXPECT_FALSE(db->lastFailed());
    EXPECT_EQ(db->failureCount(), 1u);
    EXPECT_EQ(other->scalar("SELECT count(*) FROM Counted").toInt(), 2);
}

TEST_F(DbConnectionTest, ARefusedCommitKeepsNothingAndSaysWhy) {
    ASSERT_TRUE(db->exec("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(db->exec("CREATE TABLE Owners ([key] INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(db->exec("CREATE TABLE Owned ([owner] INTEGER REFERENCES Owners([key]) "
                         "DEFERRABLE INITIALLY DEFERRED)"));
    {
        DbConnection::Transaction t(*db);
        ASSERT_TRUE(t.isActive());
        ASSERT_TRUE(db->exec("INSERT INTO Owned ([owner]) VALUES (?)", {7}));
        EXPECT_FALSE(t.commit());
    }
    EXPECT_TRUE(db->lastFailed());
    EXPECT_TRUE(db->lastError().contains("FOREIGN KEY")) << db->lastError().toStdString();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Owned").toInt(), 0);
    // The connection is usable again.
    DbConnection::Transaction t(*db);
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(t.commit());
}

TEST(DbTime, WholeSecondsWrittenAsTheIsoTextOfTheirTime) {
    std::vector<qint64> seconds = {
        0,          -1,           59,           86399,        86400,        951782400,    951868799,
        4107542400, -62135596800, -62135596801, 253402300799, 253402300800, -30610224000, 1615287967};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> anyTime(-62135596800 - 86400, 253402300799 + 86400);
    for (int i = 0; i < 200000; ++i)
        seconds.push_back(anyTime(random));
    for (const qint64 s : seconds) {
        const QString expected = DbConnection::toDbTime(QDateTime::fromSecsSinceEpoch(s, Qt::UTC));
        char text[DbConnection::kDbTimeSize];
        const qsizetype size = DbConnection::toDbTime(s, text);
        ASSERT_EQ(QString::fromLatin1(text, size), expected) << s;
        ASSERT_EQ(size == 0, expected.isNull()) << s;
    }
}
