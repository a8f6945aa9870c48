/*
 * Checks that DbStatement stores each bound value with its own SQLite type, clears bindings
 * between executions, keeps long texts intact across runs, and reports failures through its
 * connection. Each test binds by 1-based position, runs the statement, and reads cells back
 * through Cell, which compares the stored type and exact bytes rather than a converted QVariant.
 */
#include "store/DbStatement.h"

#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <gtest/gtest.h>

using namespace brv;

namespace {

class DbStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
        // Only the key has a declared type, so SQLite applies no affinity to the other columns and
        // typeof reports exactly the type that was bound.
        ASSERT_TRUE(db->exec("CREATE TABLE Cells ([key] INTEGER PRIMARY KEY, [a], [b], [c], [d])"));
    }

    // A stored cell as its type and its bytes.
    std::pair<QString, QByteArray> Cell(const char* column, qint64 key) {
        // hex() renders an integer through its text form, so an integer 5000000000 comes back as
        // the bytes "5000000000", and a null gives an empty string.
        QSqlQuery q = db->query(QStringLiteral("select typeof([%1]), hex([%1]) from Cells where [key]=?")
                                    .arg(QLatin1String(column)),
                                {key});
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value; a missing row then shows up as a failed comparison.
        EXPECT_TRUE(q.next());
        return {q.value(0).toString(), QByteArray::fromHex(q.value(1).toString().toLatin1())};
    }

    test::TestEnvironment env;
    std::unique_ptr<DbConnection> db;
};

using Stored = std::pair<QString, QByteArray>;

} // namespace

TEST_F(DbStatementTest, ValuesAreStoredAsWhatTheyAre) {
    DbStatement insert(*db, "insert into Cells ([key], [a], [b], [c], [d]) values (?, ?, ?, ?, ?)");
    ASSERT_TRUE(insert.isValid());
    insert.bind(1, 1);
    // A value above 32 bits checks that the whole 64-bit integer is bound.
    insert.bind(2, Q_INT64_C(5000000000));
    insert.bind(3, QStringLiteral("M\u00fcsik \u2603 \U0001F3B5"));
    // A null QString and an empty one differ: the first is stored as null, the second as empty
    // text.
    insert.bind(4, QString());
    insert.bind(5, QStringLiteral(""));
    ASSERT_TRUE(insert.exec());
    EXPECT_EQ(Cell("a", 1), Stored("integer", "5000000000"));
    EXPECT_EQ(Cell("b", 1), Stored("text", "M\xc3\xbcsik \xe2\x98\x83 \xf0\x9f\x8e\xb5"));
    EXPECT_EQ(Cell("c", 1), Stored("null", ""));
    EXPECT_EQ(Cell("d", 1), Stored("text", ""));

    // The next row has only its own values: one not bound again is Null.
    insert.bind(1, 2);
    insert.bindText(2, "2021-03-04T05:06:07Z");
    insert.bindText(3, QByteArrayView());
    insert.bindNull(4);
    ASSERT_TRUE(insert.exec());
    EXPECT_EQ(Cell("a", 2), Stored("text", "2021-03-04T05:06:07Z"));
    EXPECT_EQ(Cell("b", 2), Stored("null", ""));
    EXPECT_EQ(Cell("c", 2), Stored("null", ""));
    EXPECT_EQ(Cell("d", 2), Stored("null", ""));
}

TEST_F(DbStatementTest, TextsOfOneRunStayWhereTheyAreHoweverLong) {
    DbStatement insert(*db, "insert into Cells ([key], [a], [b], [c], [d]) values (?, ?, ?, ?, ?)");
    const QString small = QStringLiteral("small \u00e9");
    // Each of the 100,000 U+263A characters takes three UTF-8 bytes, so this text is 300,000
    // bytes; three runs check that neither it nor the short texts are lost or mixed up when bound
    // again.
    const QString large(100'000, QChar(0x263A));
    for (qint64 key = 1; key <= 3; ++key) {
        insert.bind(1, key);
        insert.bind(2, small);
        insert.bind(3, large);
        insert.bind(4, small + small);
        insert.bindText(5, "bytes");
        ASSERT_TRUE(insert.exec());
        EXPECT_EQ(Cell("a", key), Stored("text", small.toUtf8()));
        EXPECT_EQ(Cell("b", key), Stored("text", large.toUtf8()));
        EXPECT_EQ(Cell("c", key), Stored("text", (small + small).toUtf8()));
        EXPECT_EQ(Cell("d", key), Stored("text", "bytes"));
    }
}

TEST_F(DbStatementTest, FailuresAreTheConnectionsFailures) {
    const quint64 before = db->failureCount();
    DbStatement refused(*db, "insert into NoSuchTable ([a]) values (?)");
    EXPECT_FALSE(refused.isValid());
    EXPECT_FALSE(refused.exec());
    EXPECT_TRUE(db->lastFailed());
    EXPECT_TRUE(db->lastError().contains("NoSuchTable")) << db->lastError().toStdString();
    // The failed preparation counts once: running the invalid statement adds no second failure.
    EXPECT_EQ(db->failureCount(), before + 1);

    DbStatement insert(*db, "insert into Cells ([key]) values (?)");
    insert.bind(1, 9);
    EXPECT_TRUE(insert.exec());
    EXPECT_FALSE(db->lastFailed());
    insert.bind(1, 9);
    // Key 9 already exists, so the primary key's UNIQUE constraint refuses the row.
    EXPECT_FALSE(insert.exec());
    EXPECT_TRUE(db->lastFailed());
    EXPECT_TRUE(db->lastError().contains("UNIQUE")) << db->lastError().toStdString();
    EXPECT_EQ(db->failureCount(), before + 2);
    // A statement that fails can run again.
    insert.bind(1, 10);
    EXPECT_TRUE(insert.exec());
    EXPECT_FALSE(db->lastFailed());
}
