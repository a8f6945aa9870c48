/*
 * Tests how the connection wrapper opens and closes sessions against a scripted test gateway,
 * across the wizard, detector and responder styles. Each test scripts gateway replies for a
 * command, then calls InitSession or CloseSession. It checks the session key, status, error
 * records, the requests the gateway recorded and any prompt shown. The fixture clock `now` is
 * moved forward between openings so each new opening is not held back by the pace after the one
 * before.
 */
#include "cConnectFixture.h"

#include <QTimer>

using namespace brv;
using namespace brv::test;
using namespace std::chrono_literals;
using Style = cConnect::Style;

namespace {

// The exact notice the wizard shows when it gives up opening a session; the comparison includes
// the embedded CRLF.
const QString kNoConnection =
    QStringLiteral("The Brisvane Transmitter could not connect to the Internet. Please \r\n"
                   "check your internet connection and try starting the Transmitter again.");

} // namespace

TEST_F(cConnectTest, WizardSessionOpeningGivesUpWithANotice) {
    const auto connect = wrapper(Style::Wizard());
    // Gives the wizard a 1.5 s span of tries with 100 ms between them, so several openings fail
    // before it gives up; their count is not fixed, hence the size comparison against recorded
    // requests below.
    connect->setSessionRetry(1500ms, 100ms);
    const GatewayReply down = GatewayReply::errors({QStringLiteral("down")});
    // Always makes every opening fail, so the retry span runs out rather than a try succeeding.
    gateway.on(100, down, TestGateway::Always);
    connect->InitSession();
    EXPECT_EQ(connect->SessionKey, 0);
    EXPECT_EQ(connect->Status, SessionError);
    EXPECT_FALSE(gateway.requests().isEmpty());
    // One record a try, each with the gateway client's description.
    ASSERT_EQ(connect->Errors.size(), gateway.requests().size());
    for (const cCommError& record : connect->Errors) {
        EXPECT_EQ(record.code, CommErrSession);
        EXPECT_EQ(record.Description, QString::fromUtf8(down.body));
    }
    ASSERT_EQ(env.prompter().shown().size(), 1);
    const ScriptedPrompter::Shown& notice = env.prompter().shown()[0];
    EXPECT_EQ(notice.text, kNoConnection);
    EXPECT_EQ(notice.title, "NO INTERNET CONNECTION");
    EXPECT_EQ(notice.icon, Prompter::Exclamation);
    EXPECT_EQ(notice.buttons, Prompter::OkOnly);
}

TEST_F(cConnectTest, WizardSessionOpeningTriesAgain) {
    const auto connect = wrapper(Style::Wizard());
    connect->setSessionRetry(30s, 10ms);
    // Only the first two openings fail, so the third gets through: three requests and two error
    // records, and no prompt because the wizard did not give up.
    gateway.on(100, GatewayReply::errors({QStringLiteral("down")}), 2);
    connect->InitSession();
    EXPECT_EQ(connect->SessionKey, 1001);
    EXPECT_EQ(connect->Status, SessionOpen);
    EXPECT_EQ(gateway.requests().size(), 3);
    EXPECT_EQ(codes(connect->Errors), QList<qint32>({CommErrSession, CommErrSession}));
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST_F(cConnectTest, DetectorSessionOpeningIsOneTryMarkedInUse) {
    const auto detector = wrapper(Style::Detector());
    // The 200 ms delay keeps the wrapper waiting inside InitSession long enough for the zero timer
    // below to fire.
    gateway.on(100, GatewayReply::errors({QStringLiteral("down")}).after(200));
    bool busy = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest&) {
        // A zero-delay timer runs from the event loop while InitSession still waits for the reply,
        // so `busy` samples InUse during the call rather than after it.
        QTimer::singleShot(0, &gateway, [&] { busy = detector->InUse; });
    });
    detector->InitSession();
    EXPECT_TRUE(busy);
    EXPECT_FALSE(detector->InUse);
    EXPECT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(detector->SessionKey, 0);
    EXPECT_EQ(detector->Status, SessionError);
    EXPECT_EQ(codes(detector->Errors), QList<qint32>({CommErrSession}));
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST_F(cConnectTest, ClosingForgetsTheKeyEvenWhenItFails) {
    const auto connect = wrapper(Style::Detector());
    connect->InitSession();
    ASSERT_EQ(connect->Status, SessionOpen);
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("gone")});
    // The close itself fails, yet the key must still be dropped and the failure recorded with the
    // detector as source.
    gateway.on(101, refused);
    connect->CloseSession();
    EXPECT_EQ(connect->SessionKey, 0);
    EXPECT_EQ(connect->Status, SessionError);
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].code, CommErrSession);
    EXPECT_EQ(connect->Errors[0].Source, LogSourceDetector);
    EXPECT_EQ(connect->Errors[0].Description, QString::fromUtf8(refused.body));
}

TEST_F(cConnectTest, OpeningASessionClosesTheOneItReplaces) {
    for (const Style& style : {Style::Wizard(), Style::Detector(), Style::Responder()}) {
        SCOPED_TRACE(int(style.Source));
        // A fresh server per style keeps recorded requests and open sessions from one style out of
        // the next.
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto connect = wrapper(style, server);
        QList<qint32> keys;
        // Starts a while apart: one before the pause after an opening is over keeps the session held.
        for (int start = 0; start < 4; ++start, now += 1min) {
            connect->InitSession();
            ASSERT_EQ(connect->Status, SessionOpen);
            keys << connect->SessionKey;
            EXPECT_EQ(server.openSessions(), QList<int>({connect->SessionKey}));
        }
        connect->CloseSession();
        EXPECT_TRUE(server.openSessions().isEmpty());
        // Every opening, including the first, is matched by exactly one close: three from
        // replacements and one from the final CloseSession.
        EXPECT_EQ(server.requestsFor(100).size(), server.requestsFor(101).size());
        // Each session is closed before the next one opens.
        QStringList sent;
        for (const RecordedRequest& request : server.requests())
            sent << QStringLiteral("%1 %2")
                        .arg(request.command())
                        .arg(request.queryValue("sess").value_or(""));
        QStringList expected;
        for (const qint32 key : keys)
            expected << QStringLiteral("100 ") << QStringLiteral("101 %1").arg(key);
        EXPECT_EQ(sent, expected);
        EXPECT_TRUE(connect->Errors.isEmpty());
    }
}

TEST_F(cConnectTest, ClosingWithoutASessionSendsNothing) {
    for (const Style& style : {Style::Wizard(), Style::Detector(), Style::Responder()}) {
        const auto never = wrapper(style);
        EXPECT_TRUE(never->CloseSession());
        EXPECT_EQ(never->Status, SessionNone);
        EXPECT_TRUE(never->Errors.isEmpty());
    }
    // A bare cTxComm that never opened a session also reports success and sends nothing.
    cTxComm comm;
    comm.GatewayURL = gateway.url();
    EXPECT_TRUE(comm.CloseSession());
    EXPECT_TRUE(gateway.requests().isEmpty());

    // A session that failed to open again after its predecessor was closed leaves nothing to close.
    const auto detector = wrapper(Style::Detector());
    detector->InitSession();
    gateway.on(100, GatewayReply::errors({QStringLiteral("down")}));
    now += 1min;
    // The minute has passed, so this opening first closes the held session, then fails, leaving
    // key 0.
    detector->InitSession();
    EXPECT_EQ(detector->SessionKey, 0);
    detector->CloseSession();
    detector->CloseSession();
    // Only the close sent by the second InitSession reached the gateway; the two explicit closes
    // found no key and sent nothing.
    EXPECT_EQ(gateway.requestsFor(101).size(), 1);
    EXPECT_TRUE(gateway.openSessions().isEmpty());
}

// A close asked for while the client waits on another call is refused and says so: the session stays open.
TEST_F(cConnectTest, RefusedCloseIsReportedAndKeepsTheSession) {
    const auto connect = wrapper(Style::Detector());
    connect->InitSession();
    ASSERT_EQ(connect->Status, SessionOpen);
    const qint32 key = connect->SessionKey;
    // The poll's reply is held back 300 ms, so the close below is asked for while Check is still
    // waiting on the gateway.
    gateway.on(102, GatewayReply::protocol().after(300));
    bool refused = false;
    QObject::connect(&gateway, &test::TestGateway::requestRecorded, &gateway,
                     [&](const test::RecordedRequest& r) {
                         if (r.command() == 102)
                             refused = !connect->CloseSession();
                     });
    connect->Comm.Check();
    EXPECT_TRUE(refused);
    EXPECT_EQ(connect->SessionKey, key);
    EXPECT_EQ(connect->Status, SessionOpen);
    // The refused close sent nothing to the gateway.
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}
