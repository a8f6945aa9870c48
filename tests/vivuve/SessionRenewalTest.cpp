#include "ConsoleFixture.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace brv;
using test::GatewayReply;
using test::RecordedRequest;

namespace {

// Request lists show as text in test failures.
std::string joined(const QStringList& requests) {
    return requests.join(QStringLiteral(", ")).toStdString();
}

// A console that has started with its channels and its session, as the user has it running.
class SessionRenewalTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        ASSERT_TRUE(addAccount());
        addFolder("/srv/trips", QStringLiteral("Trips"));
        music = addFolder("/srv/music", QStringLiteral("Music"));
        console = makeConsole();
        ASSERT_TRUE(console->Start());
        // The user has had it running for a while: a round of titles went in the session once it had lasted.
        console->session().connect()->openingPace().setClock([this] { return now; });
        now = std::chrono::minutes(1);
        console->RefreshAllChannels();
        firstKey = console->session().SessionKey();
        ASSERT_TRUE(gateway.isSessionOpen(firstKey));
        startRequests = int(gateway.requests().size());
    }
    void TearDown() override {
        console.reset();
        ConsoleFixture::TearDown();
    }
    // The requests since the console started, as command and session: "118 1001", "100".
    QStringList sentSinceStart() const {
        QStringList sent;
        for (const RecordedRequest& request : gateway.requests().mid(startRequests)) {
            const std::optional<QByteArray> session = request.queryValue("sess");
            sent << QString::number(request.command()) + (session ? " " + QString::fromUtf8(*session) : "");
        }
        return sent;
    }
    std::string sent() const { return joined(sentSinceStart()); }
    QString titleRequest(qint32 session) const { return QStringLiteral("118 %1").arg(session); }

    std::unique_ptr<Console> console;
    // The console's openings are paced on this clock.
    std::chrono::milliseconds now{0};
    qint32 music = 0;
    qint32 firstKey = 0;
    int startRequests = 0;
};

} // namespace

TEST_F(SessionRenewalTest, AForgottenSessionIsRenewedForTheNextTitleRequestAndClosedAtTheEnd) {
    gateway.forgetSessions();
    // The service refuses the old session and opens a new one as it always does; then the title changed.
    gateway.onNext(GatewayReply::protocol());
    gateway.onNext(GatewayReply::protocol());
    gateway.onNext(GatewayReply::document({{"TITLE", "Music Live"}}));
    console->RefreshAllChannels();
    const qint32 newKey = console->session().SessionKey();
    EXPECT_NE(newKey, firstKey);
    EXPECT_TRUE(gateway.isSessionOpen(newKey));
    EXPECT_EQ(sent(), joined({titleRequest(firstKey), "100", titleRequest(newKey), titleRequest(newKey)}));
    EXPECT_EQ(context->Conn->scalar("select [title] from channels where [folderkey]=?", {music}).toString(),
              "Music Live");
    EXPECT_TRUE(env.prompter().shown().empty());
    // The channel's pages open in the new session too.
    console->commands().Run(int(ToolbarButton::Subscribers), ChannelSelection{music, "/srv/music"});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue("sess").toInt(), newKey);

    console->Shutdown();
    EXPECT_FALSE(gateway.isSessionOpen(newKey));
    EXPECT_EQ(sent(), joined({titleRequest(firstKey), "100", titleRequest(newKey), titleRequest(newKey),
                              QStringLiteral("101 %1").arg(newKey)}));
}

TEST_F(SessionRenewalTest, ASessionTheServiceRefusesAlsoWhenNewIsRenewedOnceARound) {
    gateway.on(100, GatewayReply::errors({"Too many sessions"}), test::TestGateway::Always);
    gateway.forgetSessions();
    console->RefreshAllChannels();
    EXPECT_EQ(console->session().SessionKey(), 0);
    // The next round, 20 s later: the pause after the refused opening is over.
    now += std::chrono::seconds(20);
    console->RefreshAllChannels();
    // No title request goes without a session: each round asks for one and ends there.
    const std::string expected = joined({titleRequest(firstKey), "100", "100"});
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(env.prompter().shown().empty());
    // No session is open to close.
    console->Shutdown();
    EXPECT_EQ(sent(), expected);
}

// A channel's page opened while no session is left (a while after the refused opening) asks for one first,
// and names the new one.
TEST_F(SessionRenewalTest, AChannelPageOpenedWithoutASessionAsksForOneFirst) {
    gateway.on(100, GatewayReply::errors({"Too many sessions"}), 1);
    gateway.forgetSessions();
    console->RefreshAllChannels();
    ASSERT_EQ(console->session().SessionKey(), 0);
    now += std::chrono::seconds(20);
    console->commands().Run(int(ToolbarButton::Subscribers), ChannelSelection{music, "/srv/music"});
    const qint32 key = console->session().SessionKey();
    EXPECT_TRUE(gateway.isSessionOpen(key));
    EXPECT_EQ(sent(), joined({titleRequest(firstKey), "100", "100"}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue("sess").toInt(), key);
}

// Once the session was answered in a round, a refusal that follows is the channel's own.
TEST_F(SessionRenewalTest, ARefusalAfterAnAnswerInTheSameRoundKeepsTheSession) {
    gateway.on(118, GatewayReply::document({{"TITLE", "Trips"}}));
    gateway.on(118, GatewayReply::errors({"No such channel"}));
    console->RefreshAllChannels();
    EXPECT_EQ(console->session().SessionKey(), firstKey);
    EXPECT_EQ(sent(), joined({titleRequest(firstKey), titleRequest(firstKey)}));
}

TEST_F(SessionRenewalTest, AServiceThatIsAwayIsNotAskedForANewSession) {
    gateway.goAway();
    console->RefreshAllChannels();
    ASSERT_TRUE(gateway.comeBack());
    console->RefreshAllChannels();
    EXPECT_EQ(console->session().SessionKey(), firstKey);
    EXPECT_EQ(sent(), joined({titleRequest(firstKey), titleRequest(firstKey)}));
}

namespace {

struct Refusal {
    const char* name;
    GatewayReply reply;
    // Whether the console takes the reply for the service refusing its session.
    bool renews;
    // Whether the service has forgotten the session and says so: there is nothing to close before the
    // renewal.
    bool sessionGone;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class SessionRenewalByReplyTest : public SessionRenewalTest, public ::testing::WithParamInterface<Refusal> {};

} // namespace

TEST_P(SessionRenewalByReplyTest, OnlyTheServicesOwnRefusalRenewsTheSession) {
    const Refusal& refusal = GetParam();
    if (refusal.sessionGone)
        gateway.forgetSessions();
    gateway.on(118, refusal.reply);
    console->RefreshAllChannels();
    const qint32 key = console->session().SessionKey();
    EXPECT_TRUE(gateway.isSessionOpen(key));
    EXPECT_TRUE(env.prompter().shown().empty());
    if (!refusal.renews) {
        // The transport may send a request again on a connection that closed under it.
        const QStringList requests = sentSinceStart();
        EXPECT_EQ(key, firstKey);
        EXPECT_EQ(requests.count(titleRequest(firstKey)), requests.size()) << joined(requests);
        return;
    }
    QStringList expected{titleRequest(firstKey)};
    if (!refusal.sessionGone)
        expected << QStringLiteral("101 %1").arg(firstKey);
    expected << "100" << titleRequest(key) << titleRequest(key);
    EXPECT_EQ(sent(), joined(expected));
    EXPECT_NE(key, firstKey);
    EXPECT_FALSE(gateway.isSessionOpen(firstKey));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SessionRenewalByReplyTest,
    ::testing::Values(
        Refusal{"SessionNamedInvalid", GatewayReply::errors({"Invalid session"}), true, true},
        Refusal{"OtherErrorOfTheService", GatewayReply::errors({"Session expired"}), true, false},
        Refusal{"PageNamingTheSessionInvalid",
                GatewayReply::answer(200, "<html><body>Invalid Session</body></html>", "text/html"), true,
                true},
        Refusal{"ServerError", GatewayReply::httpError(500), false, false},
        Refusal{"NoReplyDocument", GatewayReply::malformed(), false, false},
        Refusal{"EmptyAnswer", GatewayReply::emptyBody(), false, false},
        Refusal{"ConnectionClosed", GatewayReply::closeConnection(), false, false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
