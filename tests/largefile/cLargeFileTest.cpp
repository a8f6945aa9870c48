/*
 * Exercises cLargeFile against real files in a fresh temporary directory: opening with and without
 * creation, refusing a second open or any call made with no file open, reading fixed-size blocks,
 * writing at the current position, measuring sizes above 4 GiB by name or pattern, seeking by
 * split 64-bit halves, and sharing between open modes. Every file is made through the fixture
 * helpers, so each path sits inside dir and goes away with it. Errors are checked through errorOf,
 * which turns a thrown cLargeFileError into a value whose number and text can be compared.
 */
#include "cLargeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

using namespace brv;

namespace {

constexpr qint64 kGiB = Q_INT64_C(1) << 30;

class cLargeFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes content into a new file under dir and gives its full path; the QFile closes when it
    // leaves scope, so the bytes are on disk before the caller opens the name again.
    QString fileWith(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // A file of that size that takes no room on disk.
    QString sparseFile(const QString& name, qint64 size) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A refused size fails the test but the path is still returned, so the caller goes on with
        // whatever file exists.
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }

    // Removed with everything in it when the fixture is destroyed after each test.
    QTemporaryDir dir;
};

// Runs the call and gives the error it raised.
template <typename Call> std::optional<cLargeFileError> errorOf(Call call) {
    try {
        call();
    } catch (const cLargeFileError& error) {
        return error;
    }
    // Any other exception passes straight through and fails the test; a call that returns normally
    // gives an empty optional, which the tests turn into a failed ASSERT_TRUE.
    return std::nullopt;
}

// The default creation mode makes the file when it is missing; a read of the empty file returns
// nothing, so BytesRead is 0.
TEST_F(cLargeFileTest, ShareOpenOfAMissingNameCreatesAnEmptyFile) {
    cLargeFile file;
    file.OpenReadShareFile(path("new.bin"));
    EXPECT_TRUE(QFile::exists(path("new.bin")));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.FileName(), path("new.bin"));
    file.ReadBytes(10);
    EXPECT_EQ(file.BytesRead, 0);
}

// With OpenExisting a missing name raises W32F_PROBLEM_OPENING_FILE whose text starts with the
// name and the system's error number; no file appears and the object stays closed.
TEST_F(cLargeFileTest, AnOpenOfExistingFilesOnlyRefusesAMissingName) {
    cLargeFile file;
    const auto error =
        errorOf([&] { file.OpenReadShareFile(path("gone.bin"), cLargeFile::Creation::OpenExisting); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), W32F_PROBLEM_OPENING_FILE);
    EXPECT_TRUE(error->Description().startsWith(QStringLiteral("Error opening '") + path("gone.bin") +
                                                "'.\r\nError 2\r\n"))
        << error->Description().toStdString();
    EXPECT_FALSE(QFile::exists(path("gone.bin")));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(cLargeFileTest, APipeOpensWithoutWaitingForAWriter) {
    // A FIFO opened for reading blocks until a writer appears unless the open avoids it, so this
    // test hangs if OpenReadShareFile waits; a read with no writer returns no bytes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    cLargeFile file;
    file.OpenReadShareFile(path("pipe"), cLargeFile::Creation::OpenExisting);
    file.ReadBytes(16);
    EXPECT_EQ(file.BytesRead, 0);
}

TEST_F(cLargeFileTest, ASecondOpenIsRefusedAndTheFirstFileStaysOpen) {
    const QString first = fileWith("a.bin", "abc");
    cLargeFile file;
    file.OpenReadFile(first);
    // The second open raises W32F_FILE_ALREADY_OPEN naming the file already held, and FileName
    // still gives the first path, so the failed call changed nothing.
    const auto error = errorOf([&] { file.OpenFile(fileWith("b.bin", "x")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), W32F_FILE_ALREADY_OPEN);
    EXPECT_EQ(error->Description(), QStringLiteral("The file '") + first + "' is already open.");
    EXPECT_EQ(error->Source(), QStringLiteral("Win32File Object"));
    EXPECT_EQ(file.FileName(), first);
}

TEST_F(cLargeFileTest, MembersThatNeedAFileRefuseWhileNoneIsOpen) {
    cLargeFile file;
    // Twelve members, each of which must raise W32F_FILE_ALREADY_CLOSED with the same text when no
    // file is open; the index in each message tells which one failed.
    const QList<std::function<void()>> calls = {
        [&] { file.CloseFile(); },        [&] { (void)file.FileName(); },  [&] { (void)file.FileHandle(); },
        [&] { file.setAutoFlush(true); }, [&] { (void)file.AutoFlush(); }, [&] { file.ReadBytes(1); },
        [&] { file.WriteBytes("x"); },    [&] { file.Flush(); },           [&] { file.SeekAbsolute(0, 0); },
        [&] { file.SeekRelative(1); },    [&] { file.SeekEOF(); },         [&] { (void)file.Position(); },
    };
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const auto error = errorOf(calls[i]);
        ASSERT_TRUE(error) << "call " << i;
        EXPECT_EQ(error->Number(), W32F_FILE_ALREADY_CLOSED) << "call " << i;
        EXPECT_EQ(error->Description(), QStringLiteral("There is no open file.")) << "call " << i;
    }
    EXPECT_FALSE(file.IsOpen());
    // The refused ReadBytes leaves BytesRead at its initial 0.
    EXPECT_EQ(file.BytesRead, 0);
}

TEST_F(cLargeFileTest, CloseEndsTheOpenAndResetsItsState) {
    cLargeFile file;
    file.OpenFile(fileWith("a.bin", "abc"));
    file.setAutoFlush(true);
    file.CloseFile();
    EXPECT_FALSE(file.IsOpen());
    // After CloseFile even FileName refuses, so the path is not kept across a close.
    EXPECT_EQ(errorOf([&] { (void)file.FileName(); })->Number(), W32F_FILE_ALREADY_CLOSED);
    file.OpenFile(path("a.bin"));
    // setAutoFlush(true) from the earlier open does not carry over: a reopen starts with auto
    // flush off.
    EXPECT_FALSE(file.AutoFlush());
}

TEST_F(cLargeFileTest, AReadGivesTheWholeCountWithTheBytesReadInFront) {
    cLargeFile file;
    file.OpenReadShareFile(fileWith("ten.bin", "0123456789"));
    // Asking 256000 bytes of a ten-byte file still gives a 256000-byte block: the 10 file bytes,
    // then 255990 zero bytes, with BytesRead at 10. The next read, at end of file, reports 0.
    const QByteArray block = file.ReadBytes(256000);
    EXPECT_EQ(block.size(), 256000);
    EXPECT_EQ(file.BytesRead, 10);
    EXPECT_EQ(block.left(10), "0123456789");
    EXPECT_EQ(block.mid(10), QByteArray(256000 - 10, '\0'));
    file.ReadBytes(256000);
    EXPECT_EQ(file.BytesRead, 0);
}

TEST_F(cLargeFileTest, CountsBelowOneAndEmptyWritesAreRefused) {
    cLargeFile file;
    file.OpenFile(path("a.bin"));
    // A count of zero and an empty buffer are argument errors, raised as std::invalid_argument
    // rather than cLargeFileError.
    EXPECT_THROW(file.ReadBytes(0), std::invalid_argument);
    EXPECT_THROW(file.WriteBytes({}), std::invalid_argument);
}

TEST_F(cLargeFileTest, WritesLandAtThePositionAndReadBack) {
    cLargeFile file;
    file.OpenFile(fileWith("w.bin", "abcdef"));
    file.setAutoFlush(true);
    // SeekAbsolute takes the high half first: (0, 2) puts the position at byte 2, so "XY"
    // overwrites "cd" and the file keeps its six bytes.
    file.SeekAbsolute(0, 2);
    EXPECT_EQ(file.WriteBytes("XY"), 2);
    EXPECT_TRUE(file.Flush());
    file.SeekAbsolute(0, 0);
    EXPECT_EQ(file.ReadBytes(6), "abXYef");
    file.CloseFile();
    QFile check(path("w.bin"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "abXYef");
}

TEST_F(cLargeFileTest, SizesBeyondTwoAndFourGiBAreExact) {
    struct Case {
        const char* name;
        qint64 size;
    };
    const Case cases[] = {
        {"three.bin", 3 * kGiB + 7},    // the low half has its top bit set
        {"five.bin", 5 * kGiB + 12345}, // the high half is above 0
        {"small.bin", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cLargeFile::Size(sparseFile(c.name, c.size)), c.size) << c.name;
    // A missing name gives -1; a wildcard name measures the matching file, here five.bin as the
    // only name starting with f, and -1 when nothing matches; the directory itself measures 0.
    EXPECT_EQ(cLargeFile::Size(path("missing.bin")), -1);
    EXPECT_EQ(cLargeFile::Size(path("f*.bin")), 5 * kGiB + 12345);
    EXPECT_EQ(cLargeFile::Size(path("q*.bin")), -1);
    EXPECT_EQ(cLargeFile::Size(dir.path()), 0);
}

TEST_F(cLargeFileTest, AbsoluteMovesTakeTheLowHalfUnsigned) {
    cLargeFile file;
    file.OpenReadFile(sparseFile("big.bin", 5 * kGiB));
    // The high half counts whole 4 GiB steps: (1, 0) lands at 2^32 = 4294967296.
    file.SeekAbsolute(1, 0);
    EXPECT_EQ(file.Position(), Q_INT64_C(4294967296));
    // A low half of -1 is read unsigned, 0xFFFFFFFF, giving 4294967295 instead of a move before
    // the start.
    file.SeekAbsolute(0, -1);
    EXPECT_EQ(file.Position(), Q_INT64_C(4294967295));
    // A high half of -1 is a negative offset; the call raises nothing here and the position stays
    // where it was.
    file.SeekAbsolute(-1, 0);
    EXPECT_EQ(file.Position(), Q_INT64_C(4294967295)) << "a move before the start changes nothing";
    file.SeekEOF();
    EXPECT_EQ(file.Position(), 5 * kGiB);
    // SeekRelative takes a signed 64-bit offset: back one GiB from the end at 5 GiB gives 4 GiB.
    file.SeekRelative(-kGiB);
    EXPECT_EQ(file.Position(), 4 * kGiB);
}

TEST_F(cLargeFileTest, ARelativeMoveBeforeTheStartRaisesTheSystemsCode) {
    cLargeFile file;
    file.OpenReadFile(fileWith("a.bin", "abc"));
    file.SeekAbsolute(0, 2);
    // From byte 2 a move of -3 would land at -1: the call raises W32F_Problem_seeking with the
    // system's code in its text and leaves the position at 2.
    const auto error = errorOf([&] { file.SeekRelative(-3); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), W32F_Problem_seeking);
    EXPECT_EQ(error->Description(), QStringLiteral("Seek Error.\r\nError 22.\r\n22"));
    EXPECT_EQ(file.Position(), 2);
}

TEST_F(cLargeFileTest, SharingFollowsTheOpenMode) {
    const QString name = fileWith("s.bin", "abc");
    struct Case {
        const char* held;
        void (cLargeFile::*holder)(const QString&, cLargeFile::Creation);
        void (cLargeFile::*second)(const QString&, cLargeFile::Creation);
        bool allowed;
    };
    // Only two shared reads may hold the file together; a writer on either side, or a plain read
    // holding it first, makes the second open fail with the system's code in the description.
    const Case cases[] = {
        {"share + share", &cLargeFile::OpenReadShareFile, &cLargeFile::OpenReadShareFile, true},
        {"share + write", &cLargeFile::OpenReadShareFile, &cLargeFile::OpenFile, false},
        {"write + share", &cLargeFile::OpenFile, &cLargeFile::OpenReadShareFile, false},
        {"read + share", &cLargeFile::OpenReadFile, &cLargeFile::OpenReadShareFile, false},
        {"write + read", &cLargeFile::OpenFile, &cLargeFile::OpenReadFile, false},
    };
    for (const Case& c : cases) {
        // Both objects are destroyed at the end of each pass, closing their files before the next
        // case opens the same name.
        cLargeFile holder;
        (holder.*c.holder)(name, cLargeFile::Creation::OpenAlways);
        cLargeFile second;
        const auto error = errorOf([&] { (second.*c.second)(name, cLargeFile::Creation::OpenAlways); });
        EXPECT_EQ(!error, c.allowed) << c.held;
        if (error) {
            EXPECT_EQ(error->Number(), W32F_PROBLEM_OPENING_FILE);
            EXPECT_TRUE(error->Description().startsWith(QStringLiteral("Error opening '") + name +
                                                        "'.\r\nError 11\r\n"))
                << error->Description().toStdString();
        }
    }
    cLargeFile after;
    after.OpenFile(name); // every holder has gone
}

} // namespace
