/*
 * Tests StatusLink::For, which chooses the status-line link from whether an update is available,
 * whether messages wait, and the contents of the messages table. The fixture inserts message rows
 * with add and builds a fresh cTxMessageList over the context's connection on each call to link,
 * so every call sees the rows added so far.
 */
#include "StatusLink.h"

#include "TrayFixture.h"
#include "cTxMessageList.h"

using namespace brv;
using namespace brv::test;

namespace {

class StatusLinkTest : public TrayFixture {
protected:
    // Rows are stored with save 0 and ack as 1 or 0.
    void add(const QString& subject, int mode, bool ack = false) {
        ASSERT_TRUE(context.Conn->exec(
            QStringLiteral("insert into messages (subject, mode, ack, save) values (?, ?, ?, 0)"),
            {subject, mode, ack ? 1 : 0}));
    }
    StatusLink link(bool update, bool waiting) {
        cTxMessageList messages(*context.Conn);
        return StatusLink::For(update, waiting, messages);
    }
};

} // namespace

// With nothing waiting the link is hidden, and an update alone names the update. A single
// unacknowledged mode-2 message shows the first 20 characters of its subject and its key, even
// though an acknowledged row exists. Once a second unacknowledged message is added, only "Messages
// Waiting" remains, with key 0.
TEST_F(StatusLinkTest, TheLinkNamesWhatWaits) {
    EXPECT_FALSE(link(false, false).Visible);
    EXPECT_EQ(link(true, false).Text, QStringLiteral("Update Available"));

    add(QStringLiteral("A rather long subject for the status line"), 2);
    add(QStringLiteral("read"), 2, true);
    const StatusLink immediate = link(true, true);
    EXPECT_EQ(immediate.Text, QStringLiteral("A rather long subjec")) << "its first 20 characters";
    EXPECT_GT(immediate.MessageKey, 0);

    add(QStringLiteral("second"), 1);
    EXPECT_EQ(link(false, true).Text, QStringLiteral("Messages Waiting"));
    EXPECT_EQ(link(false, true).MessageKey, 0);
}

// A single unacknowledged message of mode 1 gets the singular text and not its subject.
TEST_F(StatusLinkTest, OneWaitingMessageOfAnotherModeIsNamedOnlyAsWaiting) {
    add(QStringLiteral("plain"), 1);
    EXPECT_EQ(link(false, true).Text, QStringLiteral("Message Waiting"));
}
