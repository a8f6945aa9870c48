#include "cConnect.h"

#include "CredentialStore.h"
#include "Database.h"
#include "GatewayProtocol.h"
#include "RetryPause.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cWorkFolder.h"

#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

using namespace brv;
using namespace std::chrono_literals;
using test::GatewayReply;
using test::RecordedRequest;
using test::TestGateway;
using Style = cConnect::Style;

namespace {

const QString kNoConnection =
    QStringLiteral("The Brisvane Transmitter could not connect to the Internet. Please \r\n"
                   "check your internet connection and try starting the Transmitter again.");

QList<qint32> codes(const QList<cCommError>& errors) {
    QList<qint32> result;
    for (const cCommError& error : errors)
        result << error.code;
    return result;
}

// The values of a form body, decoded as a web server decodes them.
QMap<QString, QString> formValues(const QByteArray& body) {
    QMap<QString, QString> values;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        values.insert(QString::fromUtf8(pair.left(eq)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return values;
}

// The zone of the computer running the tests goes out in the session opening; the lines leave it out.
QList<QByteArray> requestLinesWithoutZone(const QList<RecordedRequest>& requests) {
    static const QRegularExpression zone(QStringLiteral("&tzn=[^&]*&tzo=-?[0-9]+"));
    QList<QByteArray> lines;
    for (const RecordedRequest& request : requests)
        lines << QString::fromUtf8(request.requestLine).replace(zone, QStringLiteral("&tzn&tzo")).toUtf8();
    return lines;
}

QString refusedUrl() {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/brv/gateway.asp").arg(closed.serverPort());
}

class cConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.listen());
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
    }

    std::unique_ptr<cConnect> wrapper(const Style& style, TestGateway& server) {
        auto connect = std::make_unique<cConnect>(style);
        connect->UserName = QStringLiteral("a@b.test");
        connect->Password = QStringLiteral("pw");
        connect->GatewayURL = server.url();
        connect->ClientGUID = QStringLiteral("GUID7");
        connect->ClientMachineName = QStringLiteral("desk");
        connect->Interval = 500;
        return connect;
    }
    std::unique_ptr<cConnect> wrapper(const Style& style) { return wrapper(style, gateway); }

    QStringList loggedDescriptions() {
        QStringList descriptions;
        QSqlQuery rows = db->query(QStringLiteral("SELECT [description] FROM ErrorLog"));
        while (rows.next())
            descriptions << rows.value(0).toString();
        return descriptions;
    }

    test::TestEnvironment env;
    TimerClockOverride clock{[] { return QTime(10, 0, 0); }};
    TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    // The pauses between tries are stepped, not waited for: each is noted with the requests sent before it.
    struct Pause {
        std::chrono::milliseconds time;
        qsizetype requestsBefore;
    };
    QList<Pause> pauses;
    RetryPause::Override steppedPauses{[this](std::chrono::milliseconds time) {
        pauses.append({time, gateway.requests().size()});
    }};
};

} // namespace

TEST_F(cConnectTest, EveryCommandGoesOutAsTheServiceReadsIt) {
    const auto connect = wrapper(Style::Wizard());
    connect->UserName = QStringLiteral("a b@c.test");
    connect->InitSession();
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
    console->SessionKey = 1001;
    console->GetChannelInfo(9, 4);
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
            "GET /brv/gateway.asp?cmd=118&mode=t&u=a%40b.test&sess=1001&k=4&tmrnow=36000 HTTP/1.1",
            "GET /brv/gateway.asp?cmd=100&u=a%40b.test&p=pw&c=GUID7&mn=desk&int=500&tzn&tzo&tmrnow=36000 "
            "HTTP/1.1",
        }));
    EXPECT_EQ(gateway.requests()[3].body, "content=%3Ca+b%3D%221%22%2F%3E");
    EXPECT_EQ(gateway.requests()[5].body, "u=a+b%40c%2Etest&p=pw");
    EXPECT_TRUE(connect->Errors.isEmpty());
    EXPECT_EQ(connect->Status, SessionClosed);
    EXPECT_EQ(connect->SessionKey, 0);
    EXPECT_EQ(detector->Status, SessionOpen);
}

TEST_F(cConnectTest, RetriedSendsCountTheirTriesAndRecords) {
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
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const int command = c.deleteFolder ? 120 : 112;
        const GatewayReply busy = GatewayReply::errors({QStringLiteral("busy")});
        server.on(command, busy, c.failures);
        const auto connect = wrapper(c.style, server);
        connect->SessionKey = server.openSession();
        const cCommError earlier =
            cCommError::Now(CommErrInfoReply, c.style.Source, QStringLiteral("earlier"));
        connect->Errors = {earlier};
        const bool sent =
            c.deleteFolder ? connect->DeleteFolder(4) : connect->SendIndexUpdate(QStringLiteral("<x/>"));
        EXPECT_EQ(sent, c.result);
        EXPECT_FALSE(connect->InUse);
        const QList<RecordedRequest> requests = server.requestsFor(command);
        EXPECT_EQ(requests.size(), c.requests);
        // Every try carries the address and stamp of the first.
        for (const RecordedRequest& request : requests)
            EXPECT_EQ(request.requestLine, requests.first().requestLine);
        // The wizard's wrapper starts its records afresh; the detector's keeps what it had.
        QList<cCommError> records = connect->Errors;
        if (c.style.RetryRecording == Style::Recording::LastTryOnly) {
            ASSERT_FALSE(records.isEmpty());
            EXPECT_EQ(records.takeFirst().Description, "earlier");
        }
        ASSERT_EQ(records.size(), c.records);
        for (const cCommError& record : records) {
            EXPECT_EQ(record.code, c.deleteFolder ? CommErrDeleteFolder : CommErrIndexUpdate);
            EXPECT_EQ(record.Source, c.style.Source);
            EXPECT_EQ(record.Description, QString::fromUtf8(busy.body));
        }
    }
}

TEST_F(cConnectTest, TriesOfASendArePausedLongerAndLonger) {
    const auto connect = wrapper(Style::Detector());
    connect->SessionKey = gateway.openSession();
    gateway.on(112, GatewayReply::errors({QStringLiteral("busy")}), TestGateway::Always);
    EXPECT_FALSE(connect->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(gateway.requestsFor(112).size(), 100);
    // One pause between each two tries, none after the last; each longer than the one before up to a limit.
    ASSERT_EQ(pauses.size(), 99);
    std::chrono::milliseconds total{0};
    for (qsizetype i = 0; i < pauses.size(); ++i) {
        EXPECT_EQ(pauses[i].requestsBefore, i + 1);
        if (i > 0) {
            EXPECT_GE(pauses[i].time, pauses[i - 1].time);
        }
        total += pauses[i].time;
    }
    EXPECT_EQ(pauses.first().time, RetryPause::First);
    EXPECT_EQ(pauses[1].time, 2 * RetryPause::First);
    EXPECT_EQ(pauses.last().time, RetryPause::Longest);
    // A whole failed send ends before a stopping program gives up waiting for its wrapper.
    EXPECT_LT(total, 30s);

    pauses.clear();
    gateway.on(120, GatewayReply::errors({QStringLiteral("busy")}), 2);
    EXPECT_TRUE(connect->DeleteFolder(4));
    EXPECT_EQ(gateway.requestsFor(120).size(), 3);
    ASSERT_EQ(pauses.size(), 2);
    EXPECT_EQ(pauses[0].time, RetryPause::First);

    // A send with a deadline begins no try once it has passed, and records its failure once.
    pauses.clear();
    connect->Errors.clear();
    EXPECT_FALSE(connect->SendWithRetries(SendIndexUpdateUrl(connect->GatewayURL, connect->SessionKey, 1),
                                          ContentBody(QStringLiteral("<y/>")), CommErrIndexUpdate,
                                          QDeadlineTimer(0)));
    EXPECT_EQ(gateway.requestsFor(112).size(), 101);
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(codes(connect->Errors), QList<qint32>({CommErrIndexUpdate}));
}

TEST(RetryPause, LetsEventsRunWithoutKeepingAProcessorBusy) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    const std::clock_t before = std::clock();
    RetryPause::wait(300ms);
    EXPECT_TRUE(ran);
    EXPECT_LT(double(std::clock() - before) / CLOCKS_PER_SEC, 0.15);
}

// A service that fails the request with an empty reply document in the body has not received the index.
TEST_F(cConnectTest, IndexFailedByItsStatusIsNotDelivered) {
    const auto detector = wrapper(Style::Detector());
    detector->SessionKey = gateway.openSession();
    gateway.on(112, GatewayReply::answer(500, "<root></root>"), TestGateway::Always);
    EXPECT_FALSE(detector->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(gateway.requestsFor(112).size(), 100);
    ASSERT_EQ(detector->Errors.size(), 1);
    EXPECT_EQ(detector->Errors[0].code, CommErrIndexUpdate);
    EXPECT_EQ(detector->Errors[0].Description, "Error status 500 from site, SendToBRV");
}

TEST_F(cConnectTest, ReplyThatNeverCameIsAFailedTry) {
    const auto detector = wrapper(Style::Detector());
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

    EXPECT_FALSE(detector->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(codes(detector->Errors), QList<qint32>({CommErrSession, CommErrIndexUpdate}));
    EXPECT_EQ(detector->Errors[1].Description, "Error sending to 127.0.0.1");
    EXPECT_EQ(detector->Comm.Errors.size(), 101);

    const auto wizard = wrapper(Style::Wizard());
    wizard->Comm.setTimeLimit(200ms);
    gateway.on(118, GatewayReply::noReply());
    wizard->GetChannelInfo(0, 4);
    ASSERT_EQ(wizard->Errors.size(), 1);
    EXPECT_EQ(wizard->Errors[0].code, CommErrInfoReply);
    EXPECT_EQ(wizard->Errors[0].Description, "Timeout waiting for site, SendToBRV");
    EXPECT_EQ(wizard->Response.Errors.size(), 1);

    // What reaches the records and the log are reply texts, never the address that carries the password.
    for (const QString& text : loggedDescriptions())
        EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << text.toStdString();
    EXPECT_FALSE(loggedDescriptions().isEmpty());
}

TEST_F(cConnectTest, RetriedSendsRefuseToStartWhileTheWrapperIsBusy) {
    const auto connect = wrapper(Style::Wizard());
    connect->SessionKey = gateway.openSession();
    connect->Errors = {cCommError::Now(CommErrIndexUpdate, LogSourceWizard, QStringLiteral("previous"))};
    gateway.on(118, GatewayReply::protocol().after(300));
    bool refused = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (request.command() == 118)
            QTimer::singleShot(0, &gateway, [&] {
                EXPECT_TRUE(connect->InUse);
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
    ASSERT_EQ(connect->Response.Elements.size(), 1);
}

TEST_F(cConnectTest, InfoReplyWithErrorsIsRecordedAndKept) {
    const auto connect = wrapper(Style::Wizard());
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("no such channel")});
    gateway.on(119, refused);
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
    for (const char* placeholder : {"brv_install", "BRV_INSTALL", "Brv_Install"}) {
        connect->UserName = QLatin1String(placeholder);
        EXPECT_EQ(connect->CheckLogin(), -99);
    }
    EXPECT_TRUE(gateway.requests().isEmpty());

    connect->UserName = QStringLiteral(" a@b.test ");
    connect->Password = QStringLiteral("p&+%=w x ");
    gateway.onPage(page, GatewayReply::document({{QStringLiteral("A"), QStringLiteral("0")},
                                                 {QStringLiteral("B"), QStringLiteral("1")}}));
    EXPECT_EQ(connect->CheckLogin(), 1);
    ASSERT_EQ(gateway.requests().size(), 1);
    const QMap<QString, QString> values = formValues(gateway.requests()[0].body);
    EXPECT_EQ(values.value(QStringLiteral("u")), "a@b.test");
    EXPECT_EQ(values.value(QStringLiteral("p")), "p&+%=w x");
    EXPECT_EQ(values.size(), 2);

    gateway.onPage(page, GatewayReply::document({}));
    EXPECT_EQ(connect->CheckLogin(), 0);
    gateway.onPage(page, GatewayReply::document({{QStringLiteral("A"), QStringLiteral("yes")}}));
    EXPECT_EQ(connect->CheckLogin(), 0);
    EXPECT_TRUE(connect->Errors.isEmpty());
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("down")});
    gateway.onPage(page, refused);
    EXPECT_EQ(connect->CheckLogin(), 0);
    ASSERT_EQ(connect->Errors.size(), 1);
    EXPECT_EQ(connect->Errors[0].code, CommErrIndexUpdate);
    EXPECT_EQ(connect->Errors[0].Description, QString::fromUtf8(refused.body));
}

TEST_F(cConnectTest, WizardSessionOpeningGivesUpWithANotice) {
    const auto connect = wrapper(Style::Wizard());
    connect->setSessionRetry(1500ms, 100ms);
    const GatewayReply down = GatewayReply::errors({QStringLiteral("down")});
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
    gateway.on(100, GatewayReply::errors({QStringLiteral("down")}).after(200));
    bool busy = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest&) {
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
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto connect = wrapper(style, server);
        QList<qint32> keys;
        for (int start = 0; start < 4; ++start) {
            connect->InitSession();
            ASSERT_EQ(connect->Status, SessionOpen);
            keys << connect->SessionKey;
            EXPECT_EQ(server.openSessions(), QList<int>({connect->SessionKey}));
        }
        connect->CloseSession();
        EXPECT_TRUE(server.openSessions().isEmpty());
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
    cTxComm comm;
    comm.GatewayURL = gateway.url();
    EXPECT_TRUE(comm.CloseSession());
    EXPECT_TRUE(gateway.requests().isEmpty());

    // A session that failed to open again after its predecessor was closed leaves nothing to close.
    const auto detector = wrapper(Style::Detector());
    detector->InitSession();
    gateway.on(100, GatewayReply::errors({QStringLiteral("down")}));
    detector->InitSession();
    EXPECT_EQ(detector->SessionKey, 0);
    detector->CloseSession();
    detector->CloseSession();
    EXPECT_EQ(gateway.requestsFor(101).size(), 1);
    EXPECT_TRUE(gateway.openSessions().isEmpty());
}

// A close asked for while the client waits on another call is refused and says so: the session stays open.
TEST_F(cConnectTest, RefusedCloseIsReportedAndKeepsTheSession) {
    const auto connect = wrapper(Style::Detector());
    connect->InitSession();
    ASSERT_EQ(connect->Status, SessionOpen);
    const qint32 key = connect->SessionKey;
    connect->Comm.PollURL = gateway.url(QStringLiteral("/brv/poll.asp"));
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
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}

TEST_F(cConnectTest, AccountComesFromTheCredentialStore) {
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
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM [users]")).toInt(), 2);

    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM [users]")));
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
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));
        EXPECT_EQ(guid, guid.toUpper());
        EXPECT_FALSE(QUuid::fromString(guid).isNull());
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50);
}
