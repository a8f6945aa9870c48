#include "Backoff.h"
#include "BlockPlan.h"
#include "UploadFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

constexpr qint64 kBlock = BlockPlan::DefaultBlockSize;

struct Patch {
    qint64 offset;
    QByteArray bytes;
};

// Rewrites bytes of the file in place, as a tag editor does: its size stays, and with keepTime its
// modification time is set back to what it was, as a "preserve file time" option does.
void editInPlace(const QString& path, const QList<Patch>& patches, bool keepTime, QByteArray& content) {
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    for (const Patch& patch : patches) {
        ASSERT_TRUE(file.seek(patch.offset));
        ASSERT_EQ(file.write(patch.bytes), patch.bytes.size());
        content.replace(patch.offset, patch.bytes.size(), patch.bytes);
    }
    file.close();
    if (keepTime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    ASSERT_EQ(QFileInfo(path).size(), content.size());
}

QStringList blockNumbers(const QList<ReceivedBlock>& blocks) {
    QStringList numbers;
    for (const ReceivedBlock& block : blocks)
        numbers << block.attributes.value("BLOCK");
    return numbers;
}

int runUploadProgram(const UploadFixture::Upload& upload) {
    return runProgram({"/UP", QString::number(upload.uploadKey)});
}

// The service answers where it stopped from the blocks it took in order, as after a run that failed midway.
class ChangedSource : public ::testing::TestWithParam<const char*> {
protected:
    ChangedSource() { fx.gateway.uploads().setResumeFromReceived(true); }

    bool edited() const { return std::string(GetParam()) != "unchanged"; }
    bool keepTime() const { return std::string(GetParam()) == "editedTimeKept"; }

    UploadFixture fx;
};

// 10 blocks; the run fails after block 4 (HTTP 500). The file is left alone, or rewritten in place with its
// size kept (blocks 2 and 8), its time moved or kept; then the service asks again and says to go on at block
// 5. The service ends with one version whole: the same file goes on at block 5, an edited one goes again
// from the first block. The failure is told once.
TEST_P(ChangedSource, AResumeGoesOnOnlyWithTheFileWhoseBlocksWent) {
    QByteArray content = noiseBytes(10 * kBlock - 5000);
    const QString path = fx.writeMedia("tagged.mp3", content);
    const auto first = fx.addUpload(path, 1, 1);
    fx.gateway.on(111, GatewayReply::protocol(), 4);
    fx.gateway.on(111, GatewayReply::httpError(500), 1);
    ASSERT_EQ(runUploadProgram(first), 0);
    EXPECT_EQ(fx.row(first.uploadKey)["errorcode"].toInt(), 23);
    ASSERT_EQ(blockNumbers(fx.gateway.uploads().blocks(first.fileKey)), QStringList({"1", "2", "3", "4"}));

    if (edited())
        editInPlace(path, {{kBlock + 100, noiseBytes(3000, 11)}, {7 * kBlock + 100, noiseBytes(3000, 12)}},
                    keepTime(), content);
    const auto again = fx.addUploadAgain(first);
    ASSERT_EQ(runUploadProgram(again), 0);

    EXPECT_EQ(fx.gateway.uploads().fileContent(first.fileKey), content);
    const QStringList resent = blockNumbers(fx.gateway.uploads().blocks(first.fileKey).mid(4));
    EXPECT_EQ(resent.first(), edited() ? "1" : "5");
    EXPECT_EQ(resent.last(), "10");
    const QVariantMap row = fx.row(again.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(row["error"].toInt(), 0);
    EXPECT_EQ(row["percentcomplete"].toInt(), 100);
    EXPECT_EQ(fx.gateway.requestsFor(122).size(), 1);
}

// 6 blocks; as block 3 arrives the file's first and last 1000 bytes are rewritten in place, its size kept,
// its time moved or kept. The upload fails before another block goes, told once, and the service asking
// again gets the new file whole from the first block.
TEST(TransmitterProgram, AnEditWhileBlocksGoFailsTheUploadOnceAndTheNextSendsTheNewFileWhole) {
    for (const bool keepTime : {false, true}) {
        SCOPED_TRACE(keepTime ? "time kept" : "time moved");
        UploadFixture fx;
        fx.gateway.uploads().setResumeFromReceived(true);
        const QByteArray content = noiseBytes(6 * kBlock - 777);
        const QString path = fx.writeMedia("retimed.mp3", content);
        const auto first = fx.addUpload(path, 1, 1);
        QByteArray edited = content;
        onBlock(fx.gateway, 3, [&] {
            editInPlace(path, {{0, noiseBytes(1000, 21)}, {content.size() - 1000, noiseBytes(1000, 22)}},
                        keepTime, edited);
        });
        ASSERT_EQ(runUploadProgram(first), 0);
        const QVariantMap failed = fx.row(first.uploadKey);
        EXPECT_EQ(failed["error"].toInt(), -1);
        EXPECT_EQ(failed["errorcode"].toInt(), 23);
        EXPECT_EQ(blockNumbers(fx.gateway.uploads().blocks(first.fileKey)), QStringList({"1", "2", "3"}));
        EXPECT_EQ(fx.gateway.requestsFor(122).size(), 1);

        const auto again = fx.addUploadAgain(first);
        ASSERT_EQ(runUploadProgram(again), 0);
        EXPECT_EQ(fx.gateway.uploads().fileContent(first.fileKey), edited);
        EXPECT_EQ(blockNumbers(fx.gateway.uploads().blocks(first.fileKey).mid(3)),
                  QStringList({"1", "2", "3", "4", "5", "6"}));
        EXPECT_EQ(fx.row(again.uploadKey)["error"].toInt(), 0);
        EXPECT_EQ(fx.gateway.requestsFor(122).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedSource,
                         ::testing::Values("unchanged", "editedTimeMoved", "editedTimeKept"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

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
