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
