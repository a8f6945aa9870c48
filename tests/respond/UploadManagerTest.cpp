#include "ProcessControl.h"
#include "RespondFixture.h"
#include "cConnect.h"
#include "cUploaderList.h"

#include <QFile>
#include <QTest>

using namespace brv;
using namespace brv::test;

namespace {

class UploadManagerTest : public RespondFixture {
public:
    void SetUp() override {
        RespondFixture::SetUp();
        folder = index.AddFolder("media");
        media = index.AddFile(folder, "clip.mp4");
    }
    void TearDown() override {
        responder->uploaders().Shutdown();
        RespondFixture::TearDown();
    }

    // Admits an upload request of a file of its own, whose transmitter plays the part, and waits until it
    // runs.
    QStringList Upload(int key, int type, const QByteArray& part = "wait") {
        return UploadFile(index.AddFile(folder, QString("clip%1.mp4").arg(key)), key, type, part);
    }
    QStringList UploadFile(qint32 file, int key, int type, const QByteArray& part = "wait") {
        qputenv("BRV_FAKE_UPLOAD", part);
        const qsizetype before = fakes.starts().size();
        const QStringList marks =
            RunRequest(key, type, QString::number(file) + "&&" + QString::number(key) + "|");
        if (marks == Admitted(key)) {
            EXPECT_TRUE(fakes.waitForStarts(int(before) + 1));
        }
        return marks;
    }
    QStringList Refused(int key, int code) {
        return {QString("109 rk=%1").arg(key), QString("107 rk=%1 ec=%2").arg(key).arg(code),
                QString("121 rk=%1").arg(key)};
    }
    QStringList Admitted(int key) { return {QString("109 rk=%1").arg(key), QString("121 rk=%1").arg(key)}; }

    qint32 folder = 0;
    qint32 media = 0;
};

// Three uploads run: a fourth of any type is refused with 19, before the TA rule, and starts nothing.
TEST_F(UploadManagerTest, AFourthUploadIsRefused) {
    ASSERT_EQ(Upload(1, 13), Admitted(1));
    ASSERT_EQ(Upload(2, 17), Admitted(2));
    ASSERT_EQ(Upload(3, 15), Admitted(3));
    for (const int type : {13, 15, 17})
        EXPECT_EQ(Upload(10 + type, type), Refused(10 + type, 19)) << type;
    EXPECT_EQ(fakes.starts().size(), 3);
    EXPECT_EQ(Count("select count(*) from uploads"), 3);
    EXPECT_EQ(responder->uploaders().Errors.size(), 3);
    EXPECT_EQ(responder->uploaders().Errors.first().Description, "Too many concurrent uploads requested");
}

struct TaCase {
    const char* name;
    QList<int> running; // request types of the uploads already running
    int type;
    int code;
};

void PrintTo(const TaCase& c, std::ostream* out) {
    *out << c.name;
}

class TaRuleTest : public UploadManagerTest, public ::testing::WithParamInterface<TaCase> {};

// A TA upload (15) is refused with 20 beside another TA upload or beside two other chained uploads.
TEST_P(TaRuleTest, SecondTaUpload) {
    const TaCase& c = GetParam();
    int key = 1;
    for (const int type : c.running) {
        ASSERT_EQ(Upload(key, type), Admitted(key));
        ++key;
    }
    EXPECT_EQ(Upload(50, c.type), c.code == 0 ? Admitted(50) : Refused(50, c.code));
    EXPECT_EQ(fakes.starts().size(), c.running.size() + (c.code == 0 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaRuleTest,
    ::testing::Values(TaCase{"TaBesideTa", {15}, 15, 20}, TaCase{"TaBesideOne17", {17}, 15, 0},
                      TaCase{"TaBesideTwo17", {17, 17}, 15, 20}, TaCase{"SeventeenBesideTa", {15}, 17, 0},
                      TaCase{"TaBesideSingle", {13, 13}, 15, 0}),
    [](const ::testing::TestParamInfo<TaCase>& info) { return std::string(info.param.name); });

// The file checks stop at the first item that fails: no Files row 21, no file 1, a file being written 12;
// an empty file part names no Files row.
TEST_F(UploadManagerTest, FileChecks) {
    const qint32 missing = index.AddFile(folder, "gone.mp4", {}, QByteArray());
    const qint32 written = index.AddFile(folder, "growing.mp4");
    QFile writer(index.Value("Files", "Path", written).toString());
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));

    struct Case {
        QString target;
        int code;
    };
    const QList<Case> cases = {
        {"99999&&1|", 21},
        {QString("%1&&1|").arg(missing), 1},
        {QString("%1&&1|").arg(written), 12},
        {QString("%1&&1;99999&&2;%2&&3|").arg(media).arg(missing), 21},
        {QString("%1&&1;%2&&2|").arg(media).arg(missing), 1},
        {"|640", 21},
        {" |", 21},
        {"", 21},
    };
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(RunRequest(key, 13, c.target), Refused(key, c.code));
        ++key;
    }
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
    EXPECT_TRUE(fakes.starts().isEmpty());

    writer.close();
    EXPECT_EQ(Upload(200, 13), Admitted(200));
}

// A transmitter that ends without completing its row has its request marked dead at the next poll, once the
// service's status page says that it does not hold the file whole; the row, told for, goes and its id leaves
// the process registry.
TEST_F(UploadManagerTest, EndedTransmitterMarksItsRequestDead) {
    ASSERT_EQ(Upload(7, 13, "exit"), Admitted(7));
    const qint64 pid = responder->uploaders().at(0).pid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 10000));
    const qsizetype before = gateway.requests().size();
    EXPECT_EQ(Poll(), QStringList({"122 rk=7"}));
    const QList<RecordedRequest> sent = gateway.requests().mid(before);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().path().endsWith("/txgetuploadstatus.asp")) << sent.first().requestLine.data();
    EXPECT_EQ(responder->uploaders().count(), 0);
    EXPECT_EQ(Count("select count(*) from uploads"), 0);
    EXPECT_EQ(Count("select count(*) from runningpids where pid=?", {pid}), 0);
}

// A transmitter whose row is complete gets its grace period, then is ended; no dead mark, the row goes.
TEST_F(UploadManagerTest, CompleteTransmitterIsEndedAfterItsGrace) {
    ASSERT_EQ(Upload(8, 17, "complete wait"), Admitted(8));
    cUploaderList& uploads = responder->uploaders();
    const qint64 pid = uploads.at(0).pid;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Count("select count(*) from uploads where complete<>0") == 1; }, 10000));
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(uploads.count(), 1);
    EXPECT_TRUE(ProcessControl::IsProcessRunning(pid));
    EXPECT_EQ(Count("select count(*) from uploads"), 0);

    uploads.setGracePeriod(std::chrono::milliseconds(0));
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(uploads.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 10000));
    EXPECT_EQ(Count("select count(*) from runningpids where pid=?", {pid}), 0);
}

// The display shows the oldest upload not of type 2; with only type-2 uploads it shows 0.
TEST_F(UploadManagerTest, PercentOfThePriorityUpload) {
    ASSERT_EQ(Upload(1, 17, "wait"), Admitted(1));
    ASSERT_EQ(Upload(2, 13, "progress wait"), Admitted(2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Count("select count(*) from uploads where inprogress<>0") == 1; }, 10000));
    Poll();
    EXPECT_EQ(responder->Status(), 1);
    EXPECT_EQ(responder->Percent(), 42);
    EXPECT_EQ(responder->CurrentFile(), responder->uploaders().at(1).dbKey);
}

// Shutdown marks every listed upload's request dead, a complete one too, and ends the transmitters.
TEST_F(UploadManagerTest, ShutdownEndsEveryUpload) {
    ASSERT_EQ(Upload(1, 13, "wait"), Admitted(1));
    ASSERT_EQ(Upload(2, 13, "complete wait"), Admitted(2));
    const qint64 first = responder->uploaders().at(0).pid;
    const qint64 second = responder->uploaders().at(1).pid;
    const qsizetype before = gateway.requests().size();
    responder->uploaders().Shutdown();
    EXPECT_EQ(requestMarks(gateway.requests().mid(before)), QStringList({"122 rk=2", "122 rk=1"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !ProcessControl::IsProcessRunning(first) && !ProcessControl::IsProcessRunning(second); },
        10000));
    EXPECT_EQ(Count("select count(*) from runningpids"), 1); // the responder's own id
}

// The service delivers a request that runs again, as it does when it did not hear the marks: it is neither
// started again nor refused. A second request for a file that an upload sends is refused as busy, so no block
// goes twice; once that upload has ended, the file may be asked for again.
TEST_F(UploadManagerTest, ARunningRequestDeliveredAgainRunsOnceAndAFileGoesOutOnce) {
    ASSERT_EQ(UploadFile(media, 7, 13), Admitted(7));
    const QString target = QString("%1&&7|").arg(media);
    EXPECT_EQ(RunRequest(7, 13, target), QStringList({"109 rk=7"}));
    EXPECT_EQ(RunRequest(7, 15, target), QStringList({"109 rk=7"}));
    EXPECT_EQ(UploadFile(media, 8, 13), Refused(8, 12));
    EXPECT_EQ(fakes.starts().size(), 1);
    EXPECT_EQ(Count("select count(*) from uploads"), 1);

    responder->uploaders().Shutdown();
    EXPECT_EQ(UploadFile(media, 8, 13, "exit"), Admitted(8));
    EXPECT_EQ(fakes.starts().size(), 2);
}

// While each session serves one request, the marks that found no session wait for the next ones and go in
// their order, once each, as the pace allows, taking turns with the polls.
TEST_F(UploadManagerTest, MarksThatFoundNoSessionReachTheServiceOnceEach) {
    KeepEachSessionForOneRequest();
    Upload(7, 13);
    PollEveryMinute(5);
    EXPECT_EQ(requestMarks(gateway.taken()), QStringList({"109 rk=7", "121 rk=7"}));
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
    EXPECT_TRUE(fakes.waitForStarts(1));
    EXPECT_EQ(fakes.starts().size(), 1);
}

// A transmitter that ended without a word while the service took no session: the upload stays listed until
// the service's status page can be asked, and the service hears its dead mark once, when it takes sessions
// again.
TEST_F(UploadManagerTest, TheDeadMarkOfAFailedUploadReachesTheServiceOnceItTakesSessionsAgain) {
    responder->session().openingPace().setClock([this] { return steppedNow; });
    ASSERT_EQ(Upload(7, 13, "exit"), Admitted(7));
    const qint64 pid = responder->uploaders().at(0).pid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessControl::IsProcessRunning(pid); }, 10000));
    gateway.restartRefusingOpenings();
    PollEveryMinute(3);
    EXPECT_TRUE(gateway.takenFor(122).isEmpty());
    EXPECT_EQ(responder->uploaders().count(), 1);
    EXPECT_EQ(Count("select count(*) from uploads where ifnull(complete,0)=0"), 1);

    gateway.forgetRules();
    PollEveryMinute(3);
    EXPECT_EQ(requestMarks(gateway.takenFor(122)), QStringList({"122 rk=7"}));
    EXPECT_EQ(responder->session().WaitingMarks(), 0);
    EXPECT_EQ(responder->uploaders().count(), 0);
}

} // namespace
