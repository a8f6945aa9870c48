#include "ProcessControl.h"
#include "RespondFixture.h"
#include "cConnect.h"
#include "cUploaderList.h"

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
    int blocks = 0;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (request.command() != 111 || ++blocks != 2)
            return;
        gateway.onNext(GatewayReply::noReply());
        QTimer::singleShot(0, &gateway, [&] { gateway.goAway(); });
    });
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

} // namespace
