#include "ProcessControl.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;
using namespace std::chrono_literals;

// Appends a byte to the file every 100 microseconds, opening it anew each time, until it is ended (at most a
// minute).
BRV_TEST_CHILD(hammering_writer) {
    const QByteArray path = QFile::encodeName(args.value(0));
    const QDeadlineTimer stop(60s);
    while (!stop.hasExpired()) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
            ::close(fd);
        }
        ::usleep(100);
    }
    return 0;
}

// Probes the file that many times and ends normally.
BRV_TEST_CHILD(writer_prober) {
    const int probes = args.value(1).toInt();
    for (int probe = 0; probe < probes; ++probe)
        IsFileFreeOfWriters(args.value(0));
    return 0;
}

TEST(IsFileFreeOfWriters, TellsWhetherTheFileIsOpenForWriting) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(IsFileFreeOfWriters(path));
    file.close();
    EXPECT_TRUE(IsFileFreeOfWriters(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(IsFileFreeOfWriters(path));
    EXPECT_FALSE(IsFileFreeOfWriters(dir.filePath(QStringLiteral("missing.mp4"))));
}

// A writer that opens the file while a probe holds its lease breaks the lease, which the kernel reports by a
// signal to the prober; that signal must not end it.
TEST(IsFileFreeOfWriters, AWriterBreakingInDoesNotEndTheProber) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("growing.log"));
    QFile created(path);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    const auto writer = test::startChild("hammering_writer", {path});
    ASSERT_TRUE(writer->waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 10000));

    const auto prober = test::startChild("writer_prober", {path, QStringLiteral("2000")});
    ASSERT_TRUE(prober->waitForFinished(60000));
    EXPECT_EQ(prober->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(prober->exitCode(), 0);
    writer->kill();
    writer->waitForFinished();
}

// A process is found by its program and its whole argument list, whoever started it, and only while it runs.
TEST(ProcessControl, FindsAProcessByItsProgramAndArguments) {
    const QString program = QStringLiteral("/bin/sleep");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no sleep program";
    QProcess sleeper;
    sleeper.start(program, {QStringLiteral("77")});
    ASSERT_TRUE(sleeper.waitForStarted());
    EXPECT_TRUE(ProcessControl::IsRunningWith(program, {QStringLiteral("77")}));
    EXPECT_FALSE(ProcessControl::IsRunningWith(program, {QStringLiteral("7")}));
    EXPECT_FALSE(ProcessControl::IsRunningWith(program, {QStringLiteral("77"), QStringLiteral("1")}));
    EXPECT_FALSE(ProcessControl::IsRunningWith(QStringLiteral("/bin/true"), {QStringLiteral("77")}));
    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    EXPECT_FALSE(ProcessControl::IsRunningWith(program, {QStringLiteral("77")}));
}
