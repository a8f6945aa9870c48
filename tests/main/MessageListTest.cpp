/*
 * Tests cTxMessageList and cTxMessage against a real database opened in the test environment's
 * public folder. The fixture adds rows as the responder does and then reads ack, save and
 * existence straight from the table. In this way each list operation is checked by what it leaves
 * in the database, not only by what it holds in memory.
 */
#include "TestEnvironment.h"
#include "cTxMessageList.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDate>
#include <gtest/gtest.h>
#include <optional>

using namespace brv;

namespace {

class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // The environment member is built before SetUp runs, so the work folder already points
        // into the test's area.
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
    }

    // A stored message as the responder adds it; its key.
    int add(const QString& subject, int mode = 1, std::optional<QDateTime> expires = {}, bool ack = false,
            bool save = false) {
        // Each row gets a fresh ID; the expires flag is set exactly when an expiration date is
        // given, and the date column is NULL otherwise.
        EXPECT_TRUE(
            db->exec("insert into messages (ID, [Date], ExpirationDate, Ack, expires, save, mode, URL, "
                     "URLCaption, Subject, Message) values (?, ?, ?, ?, ?, ?, ?, '', '', ?, 'text')",
                     {++lastId, DbConnection::toDbTime(QDateTime::currentDateTime()),
                      expires ? QVariant(DbConnection::toDbTime(*expires)) : QVariant(), ack ? 1 : 0,
                      expires ? 1 : 0, save ? 1 : 0, mode, subject}));
        // The largest key is the key of the row just inserted, because the rows are only ever
        // added here.
        return db->scalar("select max([key]) from messages").toInt();
    }
    bool ackOf(int key) { return db->scalar("select ack from messages where [key]=?", {key}).toInt() != 0; }
    bool saveOf(int key) { return db->scalar("select save from messages where [key]=?", {key}).toInt() != 0; }
    bool exists(int key) {
        return db->scalar("select count(*) from messages where [key]=?", {key}).toInt() == 1;
    }

    test::TestEnvironment env;
    std::unique_ptr<DbConnection> db;
    int lastId = 0;
};

} // namespace

TEST_F(MessageListTest, ExpiredMessagesCountAsReadFromTheStartOfTheDayAfter) {
    const QDate today = QDate::currentDate();
    // Noon yesterday has passed its day; noon today has not, so only the first one counts as read.
    const int yesterday = add("old", 1, today.addDays(-1).startOfDay().addSecs(12 * 3600));
    const int noonToday = add("today", 1, today.startOfDay().addSecs(12 * 3600));
    const int lasting = add("lasting");
    cTxMessageList list(*db);
    EXPECT_EQ(list.CountInDB(), 3);
    list.Load();
    ASSERT_EQ(list.Messages.size(), 3);
    // Load marks the expired message read, which is why CountInDB drops from 3 to 2 afterwards.
    EXPECT_TRUE(list.find(yesterday)->Ack);
    EXPECT_TRUE(list.find(yesterday)->expires);
    EXPECT_FALSE(list.find(noonToday)->Ack);
    EXPECT_FALSE(list.find(lasting)->expires);
    EXPECT_EQ(list.CountInDB(), 2);
    // Clean removes messages that are read and not saved, which now includes the expired one.
    list.Clean();
    EXPECT_FALSE(exists(yesterday)) << "read and not kept: gone at exit";
    EXPECT_TRUE(exists(noonToday));
}

TEST_F(MessageListTest, FindImmediateSkipsReadOnesAndKeepsTableOrder) {
    add("plain", 1);
    add("read immediate", cTxMessage::ModeImmediate, {}, true);
    add("first unread immediate", cTxMessage::ModeImmediate);
    add("second unread immediate", cTxMessage::ModeImmediate);
    cTxMessageList list(*db);
    // 0 means nothing was found, here because nothing has been loaded yet.
    EXPECT_EQ(list.FindImmediate(), 0) << "nothing loaded yet";
    list.Load();
    // The key 2 message is immediate but already read, so the first unread immediate one, at
    // Messages[2], is expected.
    EXPECT_EQ(list.FindImmediate(), 3);
    EXPECT_EQ(list.Messages[2]->subject, "first unread immediate");
}

TEST_F(MessageListTest, TheReadWindowsAnswers) {
    struct Case {
        ReadMessageResult result;
        bool ack;
        bool save;
    };
    // Closed and Save both keep the message; Delete marks it read without keeping it; MarkUnread
    // clears both flags.
    const Case cases[] = {{ReadMessageResult::Closed, true, true},
                          {ReadMessageResult::Save, true, true},
                          {ReadMessageResult::Delete, true, false},
                          {ReadMessageResult::MarkUnread, false, false}};
    cTxMessageList list(*db);
    for (const Case& c : cases) {
        const int key = add("message");
        list.Load();
        std::shared_ptr<cTxMessage> message = list.find(key);
        // The shared_ptr keeps the message alive after the reload, and ApplyReadResult still
        // writes to the row by its key.
        list.Load(); // the window keeps its message across a reload
        message->ApplyReadResult(*db, c.result);
        EXPECT_EQ(ackOf(key), c.ack) << int(c.result);
        EXPECT_EQ(saveOf(key), c.save) << int(c.result);
    }
}

TEST_F(MessageListTest, MarksDeletionsAndCleaning) {
    const int kept = add("kept", 1, {}, true, true);
    const int read = add("read", 1, {}, true, false);
    const int unread = add("unread");
    cTxMessageList list(*db);
    list.Load();
    list.SetAck(unread, true);
    EXPECT_TRUE(ackOf(unread));
    list.SetAck(unread, false);
    EXPECT_FALSE(ackOf(unread));
    // A key with no loaded message is ignored, so the later checks see only the three added rows.
    list.SetAck(4711, true); // no such message: nothing happens
    list.Delete(kept);
    EXPECT_FALSE(exists(kept));
    // Delete also reloads the list, so the list drops to two entries as well as the row going.
    EXPECT_EQ(list.Messages.size(), 2) << "reloaded";
    list.Clean();
    EXPECT_FALSE(exists(read));
    EXPECT_TRUE(exists(unread));
}
