/*
 * Drives the cConnect session wrapper in its wizard, detector and console styles against a local
 * TestGateway, which records each request and answers each command number with a scripted reply.
 * Each test builds wrappers through the fixture, either opening a session through InitSession or
 * taking a key straight from the gateway. It then checks the recorded request lines and bodies,
 * the wrapper's Errors records, its Status, SessionKey and InUse flag. Pauses between retried
 * tries are stepped and noted by the fixture with the request count at that moment, and the
 * fixture's now is moved on to let a paced opening go out again. The closing tests check the
 * pause's event handling, form encoding and new GUID text without a gateway.
 */
#include "CredentialStore.h"
#include "cConnectFixture.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <ctime>

using namespace brv;
using namespace brv::test;
using namespace std::chrono_literals;
using Style = cConnect::Style;

namespace {

// The zone of the computer running the tests goes out in the session opening; the lines leave it out.
QList<QByteArray> requestLinesWithoutZone(const QList<RecordedRequest>& requests) {
    // Swaps the zone name and offset for a bare "&tzn&tzo", so "&tzn=X&tzo=-60&tmrnow" becomes
    // "&tzn&tzo&tmrnow" whatever the machine's zone; being static, the pattern is compiled once
    // across calls.
    static const QRegularExpression zone(QStringLiteral("&tzn=[^&]*&tzo=-?[0-9]+"));
    QList<QByteArray> lines;
    for (const RecordedRequest& request : requests)
        lines << QString::fromUtf8(request.requestLine).replace(zone, QStringLiteral("&tzn&tzo")).toUtf8();
    return lines;
}

} // namespace

// The fixture's clock reads 10:00:00, so every stamp is 10 × 3600 = 36000; the space and @ in the
// user name go out as + and %40, and in the login check's form body the dot also goes out as %2E.
TEST_F(cConnectTest, EveryCommandGoesOutAsTheServiceReadsIt) {
    const auto connect = wrapper(Style::Wizard());
    connect->UserName = QStringLiteral("a b@c.test");
    connect->InitSession();
    // The gateway numbers its sessions from 1001, so the key the console takes below is 1002, as
    // its request line shows.
    ASSERT_EQ(connect->SessionKey, 1001);
    connect->GetChannelInfo(9, 4);
    connect->GetFileInfo(9, 4, 12);
    EXPECT_TRUE(connect->SendIndexUpdate(QStringLiteral("<a b=\"1\"/>")));
    EXPECT_TRUE(connect->DeleteFolder(4));
    EXPECT_EQ(connect->CheckLogin(), 1);
    connect->AckRequest(5);
    connect->MarkRequestDelivered(6);
    connect->CloseSession();

    const auto console = wrapper(Style::Console());
    console->SessionKey = gateway.openSession();
    console->GetChannelInfo(9, 4);
    // The detector's opening carries the fixture's Interval of 500 as int, where the wizard's
    // carried 0.
    const auto detector = wrapper(Style::Detector());
    detector->InitSession();

    EXPECT_EQ(
        requestLinesWithoutZone(gateway.requests()),
        QList<QByteArray>({
            "GET /brv/gateway.asp?cmd=100&u=a+b%40c.test&p=pw&c=GUID7&mn=desk&int=0&tzn&tzo&tmrnow=36000 "
            "HTTP/1.1",
            "GET /brv/gateway.asp?cmd=118&u=a+b%40c.test&sess=1001&k=4&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=119&u=a+b%40c.test&sess=1001&k=4&f=12&tmrnow=36000 HTTP/1.1",
            "POST /brv/gateway.asp?cmd=112&sess=1001&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=120&sess=1001&k=4&tmrnow=36000 HTTP/1.1",
            "POST /brv/svcchecklogin.asp?t=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=108&rk=5&sess=1001&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=109&rk=6&sess=1001&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=101&sess=1001&tmrnow%20=%2036000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=118&mode=t&u=a%40b.test&sess=1002&k=4&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=100&u=a%40b.test&p=pw&c=GUID7&mn=desk&int=500&tzn&tzo&tmrnow=36000 "
            "HTTP/1.1",
        }));
    // Request 3 is the index POST: its XML goes out form-encoded under content, with <, =, " and /
    // percent-encoded and the space as +.
    EXPECT_EQ(gateway.requests()[3].body, "content=%3Ca+b%3D%221%22%2F%3E");
    // Request 5 is the login check, whose user and password travel in the form body rather than
    // the address.
    EXPECT_EQ(gateway.requests()[5].body, "u=a+b%40c%2Etest&p=pw");
    EXPECT_TRUE(connect->Errors.isEmpty());
    EXPECT_EQ(connect->Status, SessionClosed);
    EXPECT_EQ(connect->SessionKey, 0);
    EXPECT_EQ(detector->Status, SessionOpen);
}

TEST_F(cConnectTest, RetriedSendsCountTheirTriesAndRecords) {
    // Each case gives the busy replies before the service passes, the expected tries, the records
    // added and the result. A wizard send failing all 100 tries leaves 101 records, one per try
    // plus one more, and one passing at its third try leaves 2; a detector send leaves 1 on
    // failure and none on success.
    const struct {
        const char* what;
        Style style;
        bool deleteFolder;
        int failures;
        int requests;
        int records;
        bool result;
    } cases[] = {
        {"wizard index, every try fails", Style::Wizard(), false, TestGateway::Always, 100, 101, false},
        {"detector index, every try fails", Style::Detector(), false, TestGateway::Always, 100, 1, false},
        {"wizard index, third try passes", Style::Wizard(), false, 2, 3, 2, true},
        {"detector index, third try passes", Style::Detector(), false, 2, 3, 0, true},
        {"wizard folder deletion, every try fails", Style::Wizard(), true, TestGateway::Always, 100, 101,
         false},
        {"wizard folder deletion, second try passes", Style::Wizard(), true, 1, 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own server, so request counts and scripted replies do not carry over
        // into the next case.
        TestGateway server;
        ASSERT_TRUE(server.listen());
        // Folder deletion goes out as command 120 and the index as 112, as the request lines of
        // the first test show.
        const int command = c.deleteFolder ? 120 : 112;
        const GatewayReply busy = GatewayReply::errors({QStringLiteral("busy")});
        server.on(command, busy, c.failures);
        const auto connect = wrapper(c.style, server);
        // A key taken straight from the server means no opening request precedes the send, so
        // every recorded request of the command is a try.
        connect->SessionKey = server.openSession();
        const cCommError earlier =
            cCommError::Now(CommErrInfoReply, c.style.Source, QStringLiteral("earlier"));
        connect->Errors = {earlier};
        const bool sent =
            c.deleteFolder ? connect->DeleteFolder(4) : connect->SendIndexUpdate(QStringLiteral("<x/>"));
        EXPECT_EQ(sent, c.result);
        // The busy flag is cleared whether the send passed or failed.
        EXPECT_FALSE(connect->InUse);
        const QList<RecordedRequest> requests = server.requestsFor(command);
        EXPECT_EQ(requests.size(), c.requests);
        // Every try carries the address and stamp of the first.
        for (const RecordedRequest& request : requests)
            EXPECT_EQ(request.requestLine, requests.first().requestLine);
        // The wizard's wrapper starts its records afresh; the detector's keeps what it had.
        QList<cCommError> records = connect->Errors;
        // In this style the "earlier" record stays in front; it is taken off so that what remains
        // counts only the records of this send.
        if (c.style.RetryRecording == Style::Recording::LastTryOnly) {
            ASSERT_FALSE(records.isEmpty());
            EXPECT_EQ(records.takeFirst().Description, "earlier");
        }
        ASSERT_EQ(records.size(), c.records);
        for (const cCommError& record : records) {
            EXPECT_EQ(record.code, c.deleteFolder ? CommErrDeleteFolder : CommErrIndexUpdate);
            EXPECT_EQ(record.Source, c.style.Source);
            // Each record's description is the busy reply's whole body.
            EXPECT_EQ(record.Description, QString::fromUtf8(busy.body));
        }
    }
}

TEST_F(cConnectTest, TriesOfASendArePausedLongerAndLonger) {
    const auto connect = wrapper(Style::Detector());
    connect->SessionKey = gateway.openSession();
    gateway.on(112, GatewayReply::errors({QStringLiteral("busy")}), TestGateway::Always);
    EXPECT_FALSE(connect->SendIndexUpdate(QStringLiteral("<x/>")));
    // Every one of the 100 tries failed here.
    EXPECT_EQ(gateway.requestsFor(112).size(), 100);
    // One pause between each two tries, none after the last; each longer than the one before up to a limit.
    ASSERT_EQ(pauses.size(), 99);
    std::chrono::milliseconds total{0};
    for (qsizetype i = 0; i < pauses.size(); ++i) {
        // Pause i came after i + 1 tries: the first follows the first request, the last follows
        // the ninety-ninth.
        EXPECT_EQ(pauses[i].requestsBefore, i + 1);
        if (i > 0) {
            EXPECT_GE(pauses[i].time, pauses[i - 1].time);
        }
        total += pauses[i].time;
    }
    EXPECT_EQ(pauses.first().time, RetryPause::First);
    // The second pause is twice the first, and by the last the growth has reached Longest.
    EXPECT_EQ(pauses[1].time, 2 * RetryPause::First);
    EXPECT_EQ(pauses.last().time, RetryPause::Longest);
    // A whole failed send ends before a stopping program gives up waiting for its wrapper.
    EXPECT_LT(total, 30s);

    pauses.clear();
    // Two busy replies then a pass give three tries and two pauses, and the first pause is First
    // again, so the growth starts over with each send.
    gateway.on(120, GatewayReply::errors({QStringLiteral("busy")}), 2);
    EXPECT_TRUE(connect->DeleteFolder(4));
    EXPECT_EQ(gateway.requestsFor(120).size(), 3);
    ASSERT_EQ(pauses.size(), 2);
    EXPECT_EQ(pauses[0].time, RetryPause::First);

    // A send with a deadline begins no try once it has passed, and records its failure once.
    pauses.clear();
    connect->Errors.clear();
    // QDeadlineTimer(0) has already expired, yet the count below rises from 100 to 101: the first
    // try still goes out, and only later tries are withheld.
    EXPECT_FALSE(
        connect->SendWithRetries([&](qint32 key) { return SendIndexUpdateUrl(connect->GatewayURL, key, 1); },
                                 ContentBody(QStringLiteral("<y/>")), CommErrIndexUpdate, QDeadlineTimer(0)));
    EXPECT_EQ(gateway.requestsFor(112).size(), 101);
    EXPECT_TRUE(pauses.isEmpty());
    // Records were cleared just before, so exactly one record stands for the whole send.
    EXPECT_EQ(codes(connect->Errors), QList<qint32>({CommErrIndexUpdate}));
}

// A send ends when the wrapper's send time is up, or at once when it is cancelled in the middle of a try the
// service never answers; the next send goes out as usual.
TEST_F(cConnectTest, SendsEndWhenTheirTimeIsUpOrTheyAreCancelled) {
    const struct {
        const char* what;
        Style style;
        bool deleteFolder;
        int command;
        qint32 code;
    } cases[] = {
        {"wizard index", Style::Wizard(), false, 112, CommErrIndexUpdate},
        {"detector index", Style::Detector(), false, 112, CommErrIndexUpdate},
        {"wizard folder deletion", Style::Wizard(), true, 120, CommErrDeleteFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto connect = wrapper(c.style, server);
        connect->SessionKey = server.openSession();
        const auto send = [&] {
            return c.deleteFolder ? connect->DeleteFolder(4)
                                  : connect->SendIndexUpdate(QStringLiteral("<x/>"));
        };

        server.on(c.command, GatewayReply::errors({QStringLiteral("busy")}), TestGateway::Always);
        // A zero send time leaves room for the first try only, as the expired deadline did in the
        // test above.
        connect->setSendTime(0ms);
        EXPECT_FALSE(send());
        EXPECT_EQ(server.requestsFor(c.command).size(), 1) << "no try begins once the time is up";
        ASSERT_FALSE(connect->Errors.isEmpty());
        EXPECT_EQ(connect->Errors.last().code, c.code);

        // A second server whose scripted reply never comes holds the try open until the cancel
        // arrives.
        TestGateway stalled;
        ASSERT_TRUE(stalled.listen());
        connect->GatewayURL = stalled.url();
        connect->SessionKey = stalled.openSession();
        // Restores the default send time, so only the cancel or the 5 s try limit can end this
        // send.
        connect->setSendTime(cConnect::DefaultSendTime);
        // Should the cancel not cut the try short, it ends by its time limit, which the records tell apart.
        connect->Comm.setTimeLimit(5s);
        stalled.on(c.command, GatewayReply::noReply());
        // When the first try is recorded, the cancel is queued on a zero timer so it runs from the
        // event loop while the send still waits on its reply; the test depends on the send
        // handling events as it waits.
        QObject::connect(&stalled, &TestGateway::requestRecorded, &stalled,
                         [&](const RecordedRequest& request) {
                             if (request.command() == c.command && stalled.requestsFor(c.command).size() == 1)
                                 QTimer::singleShot(0, &stalled, [&] { connect->Cancel(); });
                         });
        EXPECT_FALSE(send());
        EXPECT_EQ(stalled.requestsFor(c.command).size(), 1) << "no try begins after the cancel";
        EXPECT_FALSE(connect->InUse);
        ASSERT_FALSE(connect->Errors.isEmpty());
        EXPECT_EQ(connect->Errors.last().code, c.code);
        // A cancel reads "Error waiting for site", where a try ended by its limit reads "Timeout
        // waiting for site", as a later test shows.
        EXPECT_EQ(connect->Errors.last().Description.toStdString(), "Error waiting for site, SendToBRV");
        // The cancel does not carry over: the next send goes out, passes, and brings the count to
        // 2.
        EXPECT_TRUE(send());
        EXPECT_EQ(stalled.requestsFor(c.command).size(), 2);
    }
}

TEST(RetryPause, LetsEventsRunWithoutKeepingAProcessorBusy) {
    bool ran = false;
    // The zero timer can fire only if the wait handles events.
    QTimer::singleShot(0, [&] { ran = true; });
    const std::clock_t before = std::clock();
    RetryPause::wait(300ms);
    EXPECT_TRUE(ran);
    // std::clock counts processor time, so less than 0.15 s across a 300 ms wait shows the wait
    // mostly sleeps instead of spinning.
    EXPECT_LT(double(std::clock() - before) / CLOCKS_PER_SEC, 0.15);
}

// A service that fails the request with an empty reply document in the body has not received the index.
TEST_F(cConnectTest, IndexFailedByItsStatusIsNotDelivered) {
    const auto detector = wrapper(Style::Detector());
    detector->SessionKey = gateway.openSession();
    // A 500 answer with an empty root element fails every one of the 100 tries; the detector keeps
    // a single record, whose description names the status.
    gateway.on(112, GatewayReply::answer(500, "<root></root>"), TestGateway::Always);
    EXPECT_FALSE(detector->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(gateway.requestsFor(112).size(), 100);
    ASSERT_EQ(detector->Errors.size(), 1);
    EXPECT_EQ(detector->Errors[0].code, CommErrIndexUpdate);
    EXPECT_EQ(detector->Errors[0].Description, "Error status 500 from site, SendToBRV");
}

TEST_F(cConnectTest, ReplyThatNeverCameIsAFailedTry) {
    const auto detector = wrapper(Style::Detector());
    // Nothing listens at refusedUrl, so the opening fails while sending.
    detector->GatewayURL = refusedUrl();
    detector->Password = QStringLiteral("Secret-pw7");
    detector->InitSession();
    EXPECT_EQ(detector->Status, SessionError);
    EXPECT_EQ(detector->SessionKey, 0);
    EXPECT_FALSE(detector->InUse);
    ASSERT_EQ(detector->Errors.size(), 1);
    EXPECT_EQ(detector->Errors[0].code, CommErrSession);
    EXPECT_EQ(detector->Errors[0].Source, LogSourceDetector);
    EXPECT_EQ(detector->Errors[0].Description, "Error sending to 127.0.0.1");

    // Without a session a send asks for one once the pause after the failed opening is over, not before,
    // and ends at its first try: nothing else is sent.
    EXPECT_FALSE(detector->SendIndexUpdate(QStringLiteral("<x/>")));
    // Moving the stepped clock a minute on lets the paced opening go out again: the first send
    // added only its index failure, the second adds a new session failure and then its own index
    // failure.
    now += 1min;
    EXPECT_FALSE(detector->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(codes(detector->Errors),
              QList<qint32>({CommErrSession, CommErrIndexUpdate, CommErrSession, CommErrIndexUpdate}));
    EXPECT_EQ(detector->Errors.last().Description, "No session with the service");
    // The client keeps the errors of its latest call only: the opening's send failure.
    EXPECT_EQ(codes(detector->Comm.Errors), QList<qint32>({CommErrSend}));

    const auto wizard = wrapper(Style::Wizard());
    wizard->SessionKey = gateway.openSession();
    // A 200 ms limit soon ends the unanswered info request by its own timeout, which records
    // "Timeout waiting for site".
    wizard->Comm.setTimeLimit(200ms);
    gateway.on(118, GatewayReply::noReply());
    wizard->GetChannelInfo(0, 4);
    ASSERT_EQ(wizard->Errors.size(), 1);
    EXPECT_EQ(wizard->Errors[0].code, CommErrInfoReply);
    EXPECT_EQ(wizard->Errors[0].Description, "Timeout waiting for site, SendToBRV");
    // The failed reply also leaves one error in Response.
    EXPECT_EQ(wizard->Response.Errors.size(), 1);

    // What reaches the records and the log are reply texts, never the address that carries the password.
    for (const QString& text : loggedDescriptions())
        EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << text.toStdString();
    // Records go into ErrorLog as well; a nonempty log keeps the password check above from passing
    // on nothing.
    EXPECT_FALSE(loggedDescriptions().isEmpty());
}

TEST_F(cConnectTest, RetriedSendsRefuseToStartWhileTheWrapperIsBusy) {
    const auto connect = wrapper(Style::Wizard());
    connect->SessionKey = gateway.openSession();
    connect->Errors = {cCommError::Now(CommErrIndexUpdate, LogSourceWizard, QStringLiteral("previous"))};
    // The info reply comes 300 ms late, keeping the wrapper busy while the zero timer below tries
    // both retried sends.
    gateway.on(118, GatewayReply::document({{QStringLiteral("OK"), QStringLiteral("1")}}).after(300));
    bool refused = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (request.command() == 118)
            QTimer::singleShot(0, &gateway, [&] {
                EXPECT_TRUE(connect->InUse);
                // Each refused send returns false at once, sends nothing and adds no record, as
                // the counts below show.
                refused = !connect->SendIndexUpdate(QStringLiteral("<x/>")) && !connect->DeleteFolder(4);
            });
    });
    connect->GetChannelInfo(0, 4);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(connect->InUse);
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(gateway.requests()[0].command(), 118);
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].Description, "previous");
    // After the refusals the delayed reply still lands in Response with its one element.
    ASSERT_EQ(connect->Response.Elements.size(), 1);
}

TEST_F(cConnectTest, InfoReplyWithErrorsIsRecordedAndKept) {
    const auto connect = wrapper(Style::Wizard());
    connect->SessionKey = gateway.openSession();
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("no such channel")});
    gateway.on(119, refused);
    // An errors reply to a file info request is recorded under CommErrInfoReply, and its raw body
    // is kept as Response.xml.
    connect->GetFileInfo(0, 4, 12);
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].code, CommErrInfoReply);
    EXPECT_EQ(connect->Errors[0].Source, LogSourceWizard);
    EXPECT_EQ(connect->Errors[0].Description, QString::fromUtf8(refused.body));
    EXPECT_EQ(connect->Response.xml, QString::fromUtf8(refused.body));
    EXPECT_FALSE(connect->InUse);
}

TEST_F(cConnectTest, LoginCheck) {
    const QByteArray page = "/brv/svcchecklogin.asp";
    const auto connect = wrapper(Style::Wizard());
    // The placeholder name matches in any letter case and returns -99 without sending a request.
    for (const char* placeholder : {"brv_install", "BRV_INSTALL", "Brv_Install"}) {
        connect->UserName = QLatin1String(placeholder);
        EXPECT_EQ(connect->CheckLogin(), -99);
    }
    EXPECT_TRUE(gateway.requests().isEmpty());

    // Blanks around name and password are trimmed before sending, yet &, +, %, = and the inner
    // space of the password survive form encoding, so formValues reads back "p&+%=w x".
    connect->UserName = QStringLiteral(" a@b.test ");
    connect->Password = QStringLiteral("p&+%=w x ");
    gateway.onPage(page, GatewayReply::document({{QStringLiteral("A"), QStringLiteral("0")},
                                                 {QStringLiteral("B"), QStringLiteral("1")}}));
    // A document with A of 0 and B of 1 yields 1; below, an empty document and one whose A is
    // "yes" yield 0 without a record.
    EXPECT_EQ(connect->CheckLogin(), 1);
    ASSERT_EQ(gateway.requests().size(), 1);
    const QHash<QByteArray, QString> values = formValues(gateway.requests()[0].body);
    EXPECT_EQ(values.value("u"), "a@b.test");
    EXPECT_EQ(values.value("p"), "p&+%=w x");
    EXPECT_EQ(values.size(), 2);

    gateway.onPage(page, GatewayReply::document({}));
    EXPECT_EQ(connect->CheckLogin(), 0);
    gateway.onPage(page, GatewayReply::document({{QStringLiteral("A"), QStringLiteral("yes")}}));
    EXPECT_EQ(connect->CheckLogin(), 0);
    EXPECT_TRUE(connect->Errors.isEmpty());
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("down")});
    gateway.onPage(page, refused);
    // An errors reply also yields 0, and is recorded under CommErrIndexUpdate with the reply body
    // as its description.
    EXPECT_EQ(connect->CheckLogin(), 0);
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].code, CommErrIndexUpdate);
    EXPECT_EQ(connect->Errors[0].Description, QString::fromUtf8(refused.body));
}

TEST_F(cConnectTest, AccountComesFromTheCredentialStore) {
    // The machine settings give the install password and the credential store holds the account's
    // password; GetLoginInfo draws on both.
    env.writeMachineSettings("\"InstallPassword\"=\"machine-pw\"\n");
    ASSERT_TRUE(CredentialStore::writePassword(QStringLiteral("a@b.test"), QStringLiteral("s3cret")));
    const auto wizard = wrapper(Style::Wizard());
    const auto detector = wrapper(Style::Detector());

    // A new database holds the installation's placeholder user.
    ASSERT_TRUE(wizard->GetLoginInfo(*db));
    EXPECT_EQ(wizard->UserName, "BRV_INSTALL");
    EXPECT_EQ(wizard->Password, "machine-pw");

    ASSERT_TRUE(db->exec(QStringLiteral("UPDATE [users] SET [username] = ?"), {QStringLiteral("a@b.test")}));
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO [users] ([username]) VALUES (?)"),
                         {QStringLiteral("c@d.test")}));
    for (cConnect* connect : {wizard.get(), detector.get()}) {
        ASSERT_TRUE(connect->GetLoginInfo(*db));
        EXPECT_EQ(connect->UserName, "a@b.test");
        EXPECT_EQ(connect->Password, "s3cret");
    }
    // Reading the login adds no row.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM [users]")).toInt(), 2);

    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM [users]")));
    // With an empty table the wizard fails, clears both fields and inserts nothing.
    EXPECT_FALSE(wizard->GetLoginInfo(*db));
    EXPECT_TRUE(wizard->UserName.isEmpty());
    EXPECT_TRUE(wizard->Password.isEmpty());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM [users]")).toInt(), 0);

    // The detector puts a placeholder user into an empty table; its password is the machine's.
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(detector->GetLoginInfo(*db));
        EXPECT_EQ(detector->UserName, "INSTALL");
        EXPECT_EQ(detector->Password, "machine-pw");
    }
    QSqlQuery rows = db->query(QStringLiteral("SELECT [username], [password] FROM [users]"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), "INSTALL");
    EXPECT_FALSE(rows.value(1).isNull());
    EXPECT_EQ(rows.value(1).toString(), "");
    EXPECT_FALSE(rows.next());
}

TEST_F(cConnectTest, DebugModeShowsEachRecordedError) {
    const auto connect = wrapper(Style::Detector());
    connect->DebugMode = true;
    // The record keeps the description as given, blanks and line breaks included, while the box
    // shown trims it to "<root/>".
    connect->AddError(CommErrIndexUpdate, QStringLiteral("  <root/> \r\n"));
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].Description, "  <root/> \r\n");
    EXPECT_EQ(connect->Errors[0].Source, LogSourceDetector);
    // The gateway client's own boxes go through this program's prompter too.
    connect->Comm.DebugMode = true;
    connect->GatewayURL = refusedUrl();
    connect->InitSession();
    EXPECT_EQ(env.prompter().shownTexts(),
              QStringList({QStringLiteral("Error Code: 1006\r\n\r\n<root/>"),
                           QStringLiteral("Error Code: 8\r\n\r\nError sending to 127.0.0.1"),
                           QStringLiteral("Error Code: 1014\r\n\r\nError sending to 127.0.0.1")}));
}

TEST_F(cConnectTest, FormEncoding) {
    const cConnect connect(Style::Wizard());
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        {QStringLiteral("a b+c%"), "a+b%2Bc%25"},
        {QStringLiteral("\t"), "%09"},
        {QStringLiteral("-._"), "%2D%2E%5F"},
        {QStringLiteral("é"), "%C3%A9"},
    };
    // The wrapper's and its client's encoders must agree: a space becomes +, every other character
    // outside letters and digits, - . and _ included, becomes % and hex, and é goes out as its two
    // UTF-8 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(connect.URLEncodeEx(c.in), QLatin1String(c.out));
        EXPECT_EQ(connect.Comm.URLEncodeEx(c.in), QLatin1String(c.out));
    }
}

TEST(NewGuidString, UpperCaseRegistryText) {
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString guid = NewGuidString();
        // 38 characters are 32 hex digits, 4 hyphens and 2 braces.
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));
        EXPECT_EQ(guid, guid.toUpper());
        EXPECT_FALSE(QUuid::fromString(guid).isNull());
        seen.insert(guid);
    }
    // 50 calls gave 50 distinct strings.
    EXPECT_EQ(seen.size(), 50);
}
