#include "Backoff.h"
#include "UploadFixture.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// Runs the real program against the gateway of this process, which keeps answering meanwhile.
int runProgram(const QStringList& arguments) {
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Upload"), arguments);
    if (!program.waitForStarted(10000))
        return -1;
    if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000)) {
        program.kill();
        program.waitForFinished();
        return -2;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -3;
}

TEST(TransmitterProgram, UploadsTheRowsFileAndAsksForTheNextAfterTypeTwo) {
    UploadFixture fx;
    const QByteArray content = noiseBytes(700000);
    const auto upload = fx.addUpload(fx.writeMedia("song.mp3", content), 2);
    ASSERT_EQ(runProgram({"/UP", QString::number(upload.uploadKey)}), 0);
    EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), content);
    EXPECT_EQ(fx.gateway.uploads().nextUploadTypes(), QList<int>{2});
    EXPECT_EQ(fx.row(upload.uploadKey)["complete"].toInt(), -1);
    EXPECT_EQ(fx.gateway.requestsFor(100).size(), 1);
    EXPECT_EQ(fx.gateway.requestsFor(101).size(), 1);
    EXPECT_TRUE(fx.gateway.openSessions().isEmpty());
}

// The service forgets its sessions, as after a restart, as the second of three blocks arrives: that block
// goes again in a new session and the rest of the upload, the next upload's request and the close follow in
// it. The new session opens at once when the first block took longer than the pause after a first opening (at
// most 2 s); when it came back at once, the block waits out that pause rather than fail the upload.
TEST(TransmitterProgram, BlocksGoOnInANewSessionOnceTheServiceForgotItsOwn) {
    for (const int firstBlockMs : {int(Backoff::First.count()) + 100, 0}) {
        SCOPED_TRACE(firstBlockMs);
        UploadFixture fx;
        const QByteArray content = noiseBytes(700000);
        const auto upload = fx.addUpload(fx.writeMedia("song.mp3", content), 2);
        fx.gateway.on(111, GatewayReply::protocol().after(firstBlockMs));
        int blocks = 0;
        QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &fx.gateway,
                         [&](const RecordedRequest& request) {
                             if (request.command() == 111 && ++blocks == 2)
                                 fx.gateway.forgetSessions();
                         });
        ASSERT_EQ(runProgram({"/UP", QString::number(upload.uploadKey)}), 0);
        EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), content);
        EXPECT_EQ(fx.row(upload.uploadKey)["complete"].toInt(), -1);
        EXPECT_EQ(fx.gateway.uploads().nextUploadTypes(), QList<int>{2});

        const QList<int> blockSessions = sessionsNamed(fx.gateway.requestsFor(111));
        ASSERT_EQ(blockSessions.size(), 4);
        const int dead = blockSessions[0];
        const int renewed = blockSessions[2];
        EXPECT_NE(renewed, dead);
        EXPECT_EQ(blockSessions, QList<int>({dead, dead, renewed, renewed}));
        EXPECT_EQ(fx.gateway.requestsFor(100).size(), 2);
        EXPECT_EQ(sessionsNamed(fx.gateway.requestsFor(101)), QList<int>({renewed}));
        EXPECT_TRUE(fx.gateway.openSessions().isEmpty());
    }
}

// The service refuses the first opening, as for a moment after a restart: the upload waits for the next one
// the pace allows rather than fail.
TEST(TransmitterProgram, AnUploadWaitsForTheNextOpeningAfterOneTheServiceRefused) {
    UploadFixture fx;
    const QByteArray content = noiseBytes(700000);
    const auto upload = fx.addUpload(fx.writeMedia("song.mp3", content));
    ASSERT_TRUE(fx.gateway.applyScript("refuse openings 1 times"));
    ASSERT_EQ(runProgram({"/UP", QString::number(upload.uploadKey)}), 0);
    EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), content);
    EXPECT_EQ(fx.gateway.requestsFor(100).size(), 2);
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(row["error"].toInt(), 0);
}

TEST(TransmitterProgram, TheProbeAsksForUploadsOfTypeOne) {
    UploadFixture fx;
    ASSERT_EQ(runProgram({"/CHECK"}), 0);
    EXPECT_EQ(fx.gateway.uploads().nextUploadTypes(), QList<int>{1});
    EXPECT_TRUE(fx.gateway.openSessions().isEmpty());
}

TEST(TransmitterProgram, EndsWithoutContactingTheServiceUnlessASwitchAsksForIt) {
    UploadFixture fx;
    for (const QStringList& arguments : {QStringList{"/REG"}, QStringList{"/reg"}, QStringList{"/UP"},
                                         QStringList{"/tmp/UP/5"}, QStringList{}}) {
        EXPECT_EQ(runProgram(arguments), 0) << arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(fx.gateway.requests().isEmpty());
}

} // namespace
