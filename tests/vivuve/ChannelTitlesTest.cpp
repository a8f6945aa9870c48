/*
 * Tests ChannelTitles, which asks the service gateway with request 118 for each channel's
 * information and writes a returned title into the channels table. SetUp builds a console-style
 * connection carrying the user name, the test gateway's URL and a freshly opened session key. Each
 * gateway.on call queues one reply for request 118, and the replies answer the requests in the
 * order they were queued.
 */
#include "ChannelTitles.h"

#include "ConsoleFixture.h"

#include <gtest/gtest.h>

using namespace brv;
using test::GatewayReply;
using test::ReplyElement;

namespace {

class ChannelTitlesTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        connect = std::make_unique<cConnect>(cConnect::Style::Console());
        connect->UserName = "ann@example.test";
        connect->GatewayURL = gateway.url();
        connect->SessionKey = gateway.openSession();
    }
    QVariant title(qint32 folderKey) {
        return context->Conn->scalar("select [title] from channels where [folderkey]=?", {folderKey});
    }

    std::unique_ptr<cConnect> connect;
};

} // namespace

TEST_F(ChannelTitlesTest, ServiceTitlesReplaceChangedOnes) {
    const qint32 first = addFolder("/srv/a", QStringLiteral("Old"));
    const qint32 second = addFolder("/srv/b", QStringLiteral("Same"));
    // The first title key in the reply wins whatever its case: "title" gives "New" ahead of
    // "TITLE" with "Later", and "DESCRIPTION" is ignored.
    gateway.on(118, GatewayReply::document({{"DESCRIPTION", "d"}, {"title", "New"}, {"TITLE", "Later"}}));
    // The reply repeats the stored title, so the second channel's value stays "Same".
    gateway.on(118, GatewayReply::document({{"TITLE", "Same"}}));
    ChannelTitles(*connect, *context->Conn).RefreshAllChannels({first, second});
    EXPECT_EQ(title(first).toString(), "New");
    EXPECT_EQ(title(second).toString(), "Same");
    const QList<test::RecordedRequest> requests = gateway.requestsFor(118);
    ASSERT_EQ(requests.size(), 2);
    // The request carries mode t, the user name percent-encoded ("@" as "%40") and the session.
    EXPECT_TRUE(requests[0].target.contains("&mode=t&u=ann%40example.test&sess="))
        << requests[0].target.data();
    // k carries the folder key, and requests go out in the order of the key list.
    EXPECT_EQ(requests[0].queryValue("k"), QByteArray::number(first));
    EXPECT_EQ(requests[1].queryValue("k"), QByteArray::number(second));
    EXPECT_TRUE(connect->Errors.isEmpty());
}

TEST_F(ChannelTitlesTest, BlankOrUnsetTitlesStayAsTheyAre) {
    const qint32 blank = addFolder("/srv/a", QStringLiteral("Kept"));
    const qint32 unset = addFolder("/srv/b", QString());
    const qint32 none = addFolder("/srv/c");
    // A blank title leaves "Kept"; a null stored title is not filled in; a folder without a
    // channel row gets none, so the count stays 2.
    gateway.on(118, GatewayReply::document({{"TITLE", "   "}}));
    gateway.on(118, GatewayReply::document({{"TITLE", "Service"}}));
    gateway.on(118, GatewayReply::document({{"TITLE", "Service"}}));
    ChannelTitles(*connect, *context->Conn).RefreshAllChannels({blank, unset, none});
    EXPECT_EQ(title(blank).toString(), "Kept");
    EXPECT_TRUE(title(unset).isNull());
    // isValid() is false because no row exists at all, unlike the null, but present, title of
    // unset above.
    EXPECT_FALSE(title(none).isValid());
    EXPECT_EQ(context->Conn->scalar("select count(*) from channels").toInt(), 2);
}

TEST_F(ChannelTitlesTest, FailedReplyIsRecordedOnceAndChangesNothing) {
    const qint32 key = addFolder("/srv/a", QStringLiteral("Kept"));
    // A reply with two errors is recorded as one CommErrInfoReply, and the title stays as it was.
    gateway.on(118, GatewayReply::errors({"first", "second"}));
    ChannelTitles(*connect, *context->Conn).RefreshChannelInfo(key);
    EXPECT_EQ(title(key).toString(), "Kept");
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors.first().code, CommErrInfoReply);
}
