#include "ProcessControl.h"
#include "RespondFixture.h"
#include "cConnect.h"
#include "cUploaderList.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <limits>

using namespace brv;
using namespace brv::test;

namespace {

// The responder of this process admits an upload and starts the real transmitter on it, as the program does;
// the tests run the responder's polls themselves.
class UploadEndToEnd : public RespondFixture {
public:
    void SetUp() override {
        RespondFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        fakes.addProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Upload"));
        // Every poll counts as a day of idle polls: no probe for the next upload comes in between.
        responder->setIdleLimit(std::numeric_limits<int>::max());
        content.resize(700000);
        QRandomGenerator(79).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        file = index.AddFile(index.AddFolder("media"), "talk.mp3", {}, content);
    }
    void TearDown() override {
        responder->uploaders().Shutdown();
        RespondFixture::TearDown();
    }

    QStringList RequestUpload() { return RunRequest(7, 13, QString("%1&&4711|").arg(file)); }
    // The service goes away while the answer to the second block is pending.
    void GoAwayAtTheSecondBlock() {
        QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway,
                         [this](const RecordedRequest& request) {
                             if (request.command() != 111 || ++blocksSeen != 2)
                                 return;
                             gateway.onNext(GatewayReply::noReply());
                             QTimer::singleShot(0, &gateway, [this] { gateway.goAway(); });
                         });
    }
    bool TransmitterEnded() {
        const qint64 pid = responder->uploaders().at(0).pid;
        return QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 120000);
    }
    QStringList BlocksReceived() {
        QStringList numbers;
        for (const ReceivedBlock& block : gateway.uploads().blocks(file))
            numbers << block.attributes.value("BLOCK");
        return numbers;
    }
    QVariantMap Row() {
        QSqlQuery row = index.db->query("select complete, error from uploads");
        return row.next() ? QVariantMap{{"complete", row.value(0).toInt()}, {"error", row.value(1).toInt()}}
                          : QVariantMap();
    }

    QByteArray content;
    qint32 file = 0;
    int blocksSeen = 0;
};

// While each session of the service serves one request, the file arrives whole, each block once, and the
// service takes the delivery and in-progress marks of its request once each.
TEST_F(UploadEndToEnd, OneRequestSessionsTakeTheFileAndEachMarkOnce) {
    KeepEachSessionForOneRequest();
    RequestUpload();
    PollEveryMinute(5);
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    EXPECT_EQ(gateway.uploads().fileContent(file), content);
    EXPECT_EQ(BlocksReceived(), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Row()["complete"].toInt(), -1);
    Poll();
    EXPECT_EQ(requestMarks(gateway.taken()), QStringList({"109 rk=7", "121 rk=7"}));
    EXPECT_EQ(responder->uploaders().count(), 0);
}

// The service goes away while the answer to the second block is pending, and comes back later: the upload
// fails, and the service hears it once, from the responder, when it is back.
TEST_F(UploadEndToEnd, AnOutageMidUploadIsToldToTheServiceOnceItIsBack) {
    GoAwayAtTheSecondBlock();
    EXPECT_EQ(RequestUpload(), QStringList({"109 rk=7", "121 rk=7"}));
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    EXPECT_EQ(gateway.requestsFor(111).size(), 2);
    EXPECT_EQ(BlocksReceived(), QStringList({"1"}));
    EXPECT_EQ(Row()["error"].toInt(), -1);
    EXPECT_EQ(Row()["complete"].toInt(), 0);

    Poll();
    EXPECT_EQ(responder->session().WaitingMarks(), 1);
    ASSERT_TRUE(gateway.comeBack());
    Poll();
    Poll();
    EXPECT_EQ(requestMarks(gateway.takenFor(122)), QStringList({"122 rk=7"}));
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
}

// The second block fails and the service answers the transmitter's dead mark with an ERROR element: it heard
// it, so the row is done and the responder sends no second one.
TEST_F(UploadEndToEnd, ADeadMarkAnsweredWithAnErrorGoesOnce) {
    gateway.on(111, GatewayReply::protocol(), 1);
    gateway.on(111, GatewayReply::errors({"disk full"}), 1);
    gateway.on(122, GatewayReply::errors({"Unknown request"}), 1);
    RequestUpload();
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    EXPECT_EQ(Row()["error"].toInt(), -1);
    EXPECT_EQ(Row()["complete"].toInt(), -1);
    Poll();
    Poll();
    EXPECT_EQ(requestMarks(gateway.requestsFor(122)), QStringList({"122 rk=7"}));
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
}

// How a responder ends while a dead mark waits for the service.
struct Ending {
    const char* name;
    bool quits; // else it is killed: nothing more of it runs
};

void PrintTo(const Ending& e, std::ostream* out) {
    *out << e.name;
}

class DeadMarkAtTheEnd : public UploadEndToEnd, public ::testing::WithParamInterface<Ending> {};

// The service goes away mid-upload: the dead mark waits at the responder, which then quits or is killed while
// the service is still away. The next responder sends it once the service is back, once.
TEST_P(DeadMarkAtTheEnd, TheNextResponderSendsItOnce) {
    GoAwayAtTheSecondBlock();
    RequestUpload();
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    Poll();
    ASSERT_EQ(responder->session().WaitingMarks(), 1);
    if (GetParam().quits) {
        responder->Quit();
        responder->Check();
    }
    responder.reset();
    EXPECT_EQ(Count("select count(*) from waitingmarks"), 1);
    EXPECT_TRUE(gateway.requestsFor(122).isEmpty());

    ASSERT_TRUE(gateway.comeBack());
    responder = std::make_unique<Responder>();
    responder->setIdleLimit(std::numeric_limits<int>::max());
    ASSERT_TRUE(StartAndWait(*responder));
    Poll();
    Poll();
    EXPECT_EQ(requestMarks(gateway.requestsFor(122)), QStringList({"122 rk=7"}));
    EXPECT_EQ(Count("select count(*) from waitingmarks"), 0);
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, DeadMarkAtTheEnd,
                         ::testing::Values(Ending{"quits", true}, Ending{"isKilled", false}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

// What transmitters left while no responder listed them: a failed upload and a refusal, told at the next
// responder's start, and two uploads left in progress by transmitters killed with it, told by what the
// service holds: the one it holds whole is finished without a mark, the other marked dead; each once.
TEST_F(UploadEndToEnd, FailuresLeftInRowsAreToldByTheNextResponder) {
    responder.reset();
    const QString insert = "insert into uploads ([RequestKey], [Type], [Error], [ErrorCode], [Complete], "
                           "[RemoteKey], [InProgress]) values (?, 1, ?, ?, ?, ?, 1)";
    index.db->exec(insert, {11, -1, 23, 0, 4711});
    index.db->exec(insert, {12, -1, 1, 0, 4712});
    index.db->exec(insert, {13, -1, 23, -1, 4713});
    index.db->exec(insert, {14, 0, 0, 0, 4714});
    index.db->exec(insert, {15, 0, 0, 0, 4715});
    gateway.uploads().setResumeStatus(4714, "0|0|0|");
    responder = std::make_unique<Responder>();
    responder->setIdleLimit(std::numeric_limits<int>::max());
    ASSERT_TRUE(StartAndWait(*responder));
    Poll();
    Poll();
    const QStringList told{"122 rk=11", "107 rk=12 ec=1", "122 rk=15"};
    EXPECT_EQ(requestMarks(gateway.taken()), told);
    EXPECT_EQ(responder->uploaders().count(), 0);
    EXPECT_EQ(Count("select count(*) from uploads where ifnull(complete,0)=0"), 0);
    responder.reset();
    responder = std::make_unique<Responder>();
    ASSERT_TRUE(StartAndWait(*responder));
    Poll();
    EXPECT_EQ(requestMarks(gateway.taken()), told);
}

// The service misbehaves from the transmitter's first opening on, as the file it is to send vanishes.
struct Misbehaviour {
    const char* name;
    std::function<void(TestGateway&)> apply;
};

void PrintTo(const Misbehaviour& m, std::ostream* out) {
    *out << m.name;
}

class RefusalWithoutASession : public UploadEndToEnd, public ::testing::WithParamInterface<Misbehaviour> {};

// The transmitter refuses the request (the file is gone) while no session takes the refusal: its row stays
// undone, and the responder tells the service once it takes the responder's marks.
TEST_P(RefusalWithoutASession, TheServiceHearsTheRefusalOnce) {
    const QString path = index.db->scalar("select [path] from files where [key]=?", {file}).toString();
    bool misbehaving = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (misbehaving || request.command() != 100)
            return;
        misbehaving = true;
        QFile::remove(path);
        GetParam().apply(gateway);
    });
    responder->session().openingPace().setClock([this] { return steppedNow; });
    RequestUpload();
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    EXPECT_TRUE(misbehaving);
    EXPECT_TRUE(gateway.takenFor(107).isEmpty());
    EXPECT_EQ(Row()["complete"].toInt(), 0);
    gateway.forgetRules();
    gateway.keepSessions();
    steppedNow += std::chrono::minutes(1);
    PollEveryMinute(3);
    QStringList told = requestMarks(gateway.takenFor(107)) + requestMarks(gateway.takenFor(122));
    EXPECT_EQ(told, QStringList({"107 rk=7 ec=1"}));
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Services, RefusalWithoutASession,
    ::testing::Values(
        Misbehaviour{"openingsRefusedFor20s",
                     [](TestGateway& g) { g.refuseOpeningsFor(std::chrono::seconds(20)); }},
        Misbehaviour{"openingsRefusedForGood", [](TestGateway& g) { g.restartRefusingOpenings(); }},
        Misbehaviour{"sessionForgottenRightAfterOpening", [](TestGateway& g) { g.forgetEverySession(); }}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

// The transmitter is killed once its last block has reached the service, before the answer: the service holds
// the file whole, so the responder, asking its status page, finishes the upload as a completed one, without a
// dead mark.
TEST_F(UploadEndToEnd, AKillAfterTheLastBlockWentLeavesTheFileWholeAndUnmarked) {
    gateway.uploads().setResumeFromReceived(true);
    int blocks = 0;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (request.command() != 111 || ++blocks != 3)
            return;
        // The block is taken on arrival; its answer would come a minute later.
        gateway.onNext(GatewayReply::protocol().after(60000));
        ProcessControl::KillProcess(responder->uploaders().at(0).pid);
    });
    RequestUpload();
    ASSERT_EQ(responder->uploaders().count(), 1);
    ASSERT_TRUE(TransmitterEnded());
    EXPECT_EQ(gateway.uploads().fileContent(file), content);
    Poll();
    Poll();
    EXPECT_TRUE(gateway.requestsFor(122).isEmpty());
    EXPECT_EQ(responder->uploaders().count(), 0);
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
}

// Five upload requests come in one poll while each session of the service serves one request: three are
// sent, two refused as too many. The marks that wait and the polls take turns at the openings the pace
// allows, a poll at least every third opening, and every request is resolved, each mark once.
TEST_F(UploadEndToEnd, MarksAndPollsTakeTurnsAtTheOpenings) {
    const qint32 folder = index.AddFolder("more");
    QList<PollRequest> batch;
    for (int key = 7; key <= 11; ++key) {
        const qint32 media = index.AddFile(folder, QString("clip%1.mp3").arg(key), {}, content.left(100000));
        batch.append({key, 13, QString("%1&&%2|").arg(media).arg(4700 + key)});
    }
    KeepEachSessionForOneRequest();
    gateway.addPollBatch(batch);
    int openingsWithoutPoll = 0;
    int longestWithoutPoll = 0;
    // However slow the machine, the transmitters finish long before this.
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    for (int poll = 0; !deadline.hasExpired(); ++poll, steppedNow += std::chrono::minutes(1)) {
        const quint64 openings = responder->session().Openings();
        const qsizetype polls = gateway.takenFor(102).size();
        Poll();
        if (gateway.takenFor(102).size() > polls)
            openingsWithoutPoll = 0;
        else
            openingsWithoutPoll += int(responder->session().Openings() - openings);
        longestWithoutPoll = std::max(longestWithoutPoll, openingsWithoutPoll);
        if (poll > 3 && responder->session().WaitingMarks() == 0 && responder->uploaders().count() == 0)
            break;
        // The transmitters get a moment to go on with their blocks.
        QTest::qWait(200);
    }
    EXPECT_LE(longestWithoutPoll, 2);
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
    EXPECT_EQ(responder->uploaders().count(), 0);
    QStringList marks = requestMarks(gateway.taken());
    marks.sort();
    EXPECT_EQ(marks, QStringList({"107 rk=10 ec=19", "107 rk=11 ec=19", "109 rk=10", "109 rk=11", "109 rk=7",
                                  "109 rk=8", "109 rk=9", "121 rk=10", "121 rk=11", "121 rk=7", "121 rk=8",
                                  "121 rk=9"}));
    EXPECT_EQ(gateway.takenFor(111).size(), 3);
}

} // namespace
