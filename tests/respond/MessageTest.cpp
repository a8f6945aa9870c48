/*
 * Tests how ServiceMessage::Parse splits a service message's text at "||" and how StoreMessage
 * writes it into the messages table of the fixture's database. The parse cases are table-driven.
 * The store tests share StoreMessageTest, which reads single columns of a stored row back by id.
 */
#include "IndexFixture.h"
#include "RequestHandlers.h"

#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// The seven fields of a message, however many the service sent.
TEST(ServiceMessage, FieldsOfTheText) {
    // Each case pairs a raw text with its expected fields in the order Id, Mode, Expiration, URL,
    // URLCaption, Subject, Message.
    struct Case {
        QString text;
        QStringList fields;
    };
    // " Go " comes back trimmed, a two-field text is padded with empties, an empty text gives
    // seven empty fields, and separators past the seventh field stay inside the message
    // ("a||b||c").
    const QList<Case> cases = {
        {"1||2||12/31/2026||http://a.test|| Go ||Subject||Text",
         {"1", "2", "12/31/2026", "http://a.test", "Go", "Subject", "Text"}},
        {"1||2", {"1", "2", "", "", "", "", ""}},
        {"", {"", "", "", "", "", "", ""}},
        {"1||2||||u||c||s||a||b||c", {"1", "2", "", "u", "c", "s", "a||b||c"}},
    };
    for (const Case& c : cases) {
        const ServiceMessage m = ServiceMessage::Parse(c.text);
        EXPECT_EQ(QStringList({m.Id, m.Mode, m.Expiration, m.URL, m.URLCaption, m.Subject, m.Message}),
                  c.fields)
            << c.text.toStdString();
    }
}

class StoreMessageTest : public ::testing::Test {
public:
    IndexFixture index;
    // The column name is pasted into the SQL, so it must be a real column of messages; only the id
    // is bound.
    QVariant Column(const char* column, int id) {
        return index.db->scalar(QString("select [%1] from messages where id=?").arg(column), {id});
    }
};

TEST_F(StoreMessageTest, ExpirationDateOrNone) {
    // A date that parses sets expires to 1, and its PM time is read back as 22:30 local time.
    EXPECT_EQ(StoreMessage(*index.db, "1||3||12/31/2026 10:30:00 PM||u||c||s||m"), MessageStore::Stored);
    EXPECT_EQ(Column("expires", 1).toInt(), 1);
    EXPECT_EQ(DbConnection::fromDbTime(Column("ExpirationDate", 1)).toLocalTime(),
              QDateTime(QDate(2026, 12, 31), QTime(22, 30)));
    EXPECT_EQ(Column("mode", 1).toInt(), 3);
    EXPECT_EQ(Column("ack", 1).toInt(), 0);

    // A blank date field stores expires 0 and a null ExpirationDate.
    EXPECT_EQ(StoreMessage(*index.db, "2||0|| ||u||c||s||m"), MessageStore::Stored);
    EXPECT_EQ(Column("expires", 2).toInt(), 0);
    EXPECT_TRUE(Column("ExpirationDate", 2).isNull());

    // A date that does not parse is no expiration rather than a failure.
    EXPECT_EQ(StoreMessage(*index.db, "3||0||soon||u||c||s||m"), MessageStore::Stored);
    EXPECT_EQ(Column("expires", 3).toInt(), 0);
    EXPECT_TRUE(Column("ExpirationDate", 3).isNull());
}

TEST_F(StoreMessageTest, KnownIdOrNoIdStoresNothing) {
    EXPECT_EQ(StoreMessage(*index.db, "5||1||||u||c||first||m"), MessageStore::Stored);
    // A second message with id 5 is skipped and keeps the first subject; an id that is not a
    // number is skipped as well.
    EXPECT_EQ(StoreMessage(*index.db, "5||1||||u||c||second||m"), MessageStore::Skipped);
    EXPECT_EQ(StoreMessage(*index.db, "x5||1||||u||c||third||m"), MessageStore::Skipped);
    EXPECT_EQ(index.db->scalar("select count(*) from messages").toInt(), 1);
    EXPECT_EQ(Column("subject", 5).toString(), "first");
}

TEST_F(StoreMessageTest, ShortMessageKeepsEmptyFields) {
    // Only four fields arrive, and the missing message text is stored as an empty string rather
    // than null.
    EXPECT_EQ(StoreMessage(*index.db, "9||2||||http://x.test"), MessageStore::Stored);
    EXPECT_EQ(Column("url", 9).toString(), "http://x.test");
    EXPECT_EQ(Column("message", 9).toString(), "");
}

} // namespace
