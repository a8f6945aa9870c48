/*
 * Drives the block upload end to end through UploadFixture. install sets the compression settings
 * and debug mode, writeMedia and addUpload create a file and its Uploads row, and runUpload sends
 * it. The fixture's TestGateway records every request and reassembles the blocks with their
 * descriptor attributes, and tests compare those blocks, the request log and the Uploads row. The
 * column, attribute and marks helpers turn recorded data into string lists that compare in one
 * EXPECT_EQ, and workCopies looks for compress_* files in the work folder's misc path. The failure
 * cases run as a parameterized suite, each on its own fixture.
 */
#include "BlockPlan.h"
#include "UploadFixture.h"
#include "cLargeFile.h"
#include "cWorkFolder.h"
#include "pictures/MFreeImage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brv;
using namespace brv::test;

namespace {

// The block size is 256000 bytes, as the block sizes checked below show; a 300000-byte file goes
// as 256000 plus 44000.
constexpr qint64 kBlock = BlockPlan::DefaultBlockSize;

// A name the block's descriptor lacks yields an empty string from value().
QString attribute(const ReceivedBlock& block, const char* name) {
    return block.attributes.value(QString::fromLatin1(name));
}

// Holds one entry per block in arrival order, so a comparison checks the block count and order as
// well as the values.
QStringList column(const QList<ReceivedBlock>& blocks, const char* name) {
    QStringList values;
    for (const ReceivedBlock& block : blocks)
        values << attribute(block, name);
    return values;
}

// The gateway commands and pages after the session opened, in order (100 and 101 left out).
QStringList marks(const TestGateway& gateway) {
    QStringList found;
    for (const RecordedRequest& request : gateway.requests()) {
        const int command = request.command();
        if (command == 100 || command == 101)
            continue;
        QString mark = command ? QString::number(command) : QString::fromUtf8(request.path());
        if (command == 107)
            mark += " ec=" + QString::fromUtf8(request.queryValue("ec").value_or(""));
        if (command == 107 || command == 122)
            mark += " rk=" + QString::fromUtf8(request.queryValue("rk").value_or(""));
        if (found.isEmpty() || found.last() != mark || command != 111)
            found << mark;
    }
    return found;
}

QStringList workCopies() {
    return QDir(cWorkFolder().MiscPath()).entryList({QStringLiteral("compress_*")}, QDir::Files);
}

class BlockUpload : public ::testing::Test {
protected:
    UploadFixture fx;
};

TEST_F(BlockUpload, FilesArriveByteForByte) {
    struct Case {
        const char* name;
        QByteArray content;
        UploadCompression compression;
        QStringList compressed; // COMPRESSED of each block
    };
    // 3 MiB + 5 = 3145733 bytes makes 13 blocks: 12 full ones and a last one of 73733 bytes.
    const QByteArray incompressible = noiseBytes(3 * 1024 * 1024 + 5);
    // Turning compression on still sends an empty file plain. block.bin and block1.bin test the
    // edge where one more byte adds a second block. listed.txt is 600000 bytes, three blocks, sent
    // plain because TXT is in the list given as the third field.
    const Case cases[] = {
        {"empty.bin", {}, {true, 0, {}}, {"NO"}},
        {"one.bin", "x", {false, 0, {}}, {"NO"}},
        {"block.bin", noiseBytes(kBlock), {false, 0, {}}, {"NO"}},
        {"block1.bin", noiseBytes(kBlock + 1), {false, 0, {}}, {"NO", "NO"}},
        {"text.txt", textBytes(3 * 1024 * 1024), {true, 0, {}}, QStringList(13, "YES")},
        // 13 blocks decide at the first: its archive is larger than the block, so the rest go plain.
        {"noise.dat", incompressible, {true, 0, {}}, QStringList({"YES"}) + QStringList(12, "NO")},
        {"listed.txt", textBytes(600000), {true, 0, "TXT, mp3"}, {"NO", "NO", "NO"}},
    };
    for (const Case& c : cases) {
        // Each case installs its own settings on the same fixture before adding its upload.
        fx.install(c.compression);
        const auto upload = fx.addUpload(fx.writeMedia(c.name, c.content));
        fx.runUpload(upload.uploadKey);
        const QList<ReceivedBlock> blocks = fx.gateway.uploads().blocks(upload.fileKey);
        EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), c.content) << c.name;
        EXPECT_EQ(column(blocks, "COMPRESSED"), c.compressed) << c.name;
        for (const ReceivedBlock& block : blocks) {
            EXPECT_FALSE(block.rejected) << c.name;
            // A compressed block arrives as an archive holding the single entry content.bin, and
            // its COMPRESSEDSIZE must equal the body actually sent.
            if (attribute(block, "COMPRESSED") == "YES") {
                EXPECT_EQ(block.entries, QStringList{"content.bin"});
                EXPECT_EQ(block.number("COMPRESSEDSIZE"), block.bodySize);
            }
        }
        const QVariantMap row = fx.row(upload.uploadKey);
        EXPECT_EQ(row["complete"].toInt(), -1) << c.name;
        EXPECT_EQ(row["error"].toInt(), 0) << c.name;
        EXPECT_EQ(row["inprogress"].toInt(), 0) << c.name;
        EXPECT_EQ(row["percentcomplete"].toInt(), 100) << c.name;
        // sentbytes counts the original bytes, not the archive sizes, so it equals the file size
        // even when the blocks were compressed.
        EXPECT_EQ(row["sentbytes"].toLongLong(), c.content.size()) << c.name;
    }
    // This is checked once after all cases: none of the seven uploads logged a code.
    EXPECT_TRUE(fx.loggedCodes().isEmpty());
}

TEST_F(BlockUpload, TheCutoffDecidesAtTheSampleBlockWhetherCompressionGoesOn) {
    // Each block: 90 % noise and 10 % zeros, so its archive comes to a little over 90 % of the block.
    QByteArray content;
    for (int i = 0; i < 11; ++i)
        content += noiseBytes(kBlock * 9 / 10, quint32(i)) + QByteArray(kBlock / 10, '\0');
    struct Case {
        int cutoff;
        QStringList compressed;
    };
    // With each archive a little over 90 % of its block, the saving stays under 10 %. Cutoffs 0
    // and 5 therefore keep compressing, and 10 stops after the first block.
    const Case cases[] = {
        {0, QStringList(11, "YES")},
        {5, QStringList(11, "YES")},
        {10, QStringList({"YES"}) + QStringList(10, "NO")}, // 11 blocks: the first decides
    };
    for (const Case& c : cases) {
        fx.install({true, c.cutoff, {}});
        // A new file name for each cutoff keeps the cases' uploads apart.
        const auto upload = fx.addUpload(fx.writeMedia(QStringLiteral("mixed%1.bin").arg(c.cutoff), content));
        fx.runUpload(upload.uploadKey);
        EXPECT_EQ(column(fx.gateway.uploads().blocks(upload.fileKey), "COMPRESSED"), c.compressed)
            << c.cutoff;
        EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), content) << c.cutoff;
    }
}

TEST_F(BlockUpload, AnEmptyFileIsOneEmptyBlockZero) {
    const auto upload = fx.addUpload(fx.writeMedia("empty.txt", {}));
    fx.runUpload(upload.uploadKey);
    // Even with no bytes, one 111 request goes out, with an empty body and Content-Length 0.
    const QList<RecordedRequest> sent = fx.gateway.requestsFor(111);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_EQ(sent[0].header("Content-Length"), "0");
    const ReceivedBlock block = fx.gateway.uploads().blocks(upload.fileKey).first();
    // Every size and numbering attribute reads 0, the block number included, and that single block
    // is marked as the last.
    for (const char* name : {"FILESIZE", "BLOCK", "BLOCKSIZE", "BLOCKCOUNT"})
        EXPECT_EQ(attribute(block, name), "0") << name;
    EXPECT_EQ(attribute(block, "LASTBLOCK"), "YES");
}

TEST_F(BlockUpload, BlocksGoAsOctetStreamsWithTheirKeys) {
    // The fourth and fifth arguments come back as the wk and rk query values, and the fourth also
    // as MEDIAKEY, while fk and EXTKEY carry the file key.
    const auto upload = fx.addUpload(fx.writeMedia("a b&c.bin", noiseBytes(300000)), 1, std::nullopt, 77, 55);
    fx.runUpload(upload.uploadKey);
    const QList<RecordedRequest> sent = fx.gateway.requestsFor(111);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(sent[1].connection, sent[0].connection) << "the blocks share one connection";
    EXPECT_EQ(sent[1].header("Content-Length"), "44000");
    EXPECT_EQ(sent[0].path(), "/brv/upload.asp");
    EXPECT_EQ(sent[0].queryValue("rk"), "55");
    EXPECT_EQ(sent[0].queryValue("fk"), QByteArray::number(upload.fileKey));
    EXPECT_EQ(sent[0].queryValue("wk"), "77");
    const ReceivedBlock last = fx.gateway.uploads().blocks(upload.fileKey).last();
    EXPECT_EQ(attribute(last, "MEDIAKEY"), "77");
    EXPECT_EQ(attribute(last, "EXTKEY"), QString::number(upload.fileKey));
    EXPECT_EQ(attribute(last, "VERSION"), "1");
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["currentblock"].toInt(), 2);
    EXPECT_EQ(row["totalblocks"].toInt(), 2);
    EXPECT_EQ(row["totalbytes"].toLongLong(), 300000);
}

TEST_F(BlockUpload, AWideImageGoesAsAShrunkWorkCopyThatIsDeletedAfterwards) {
    QImage wide(1600, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString path = fx.env.path("media/wide.jpg");
    QDir().mkpath(fx.env.path("media"));
    ASSERT_TRUE(wide.save(path, "JPG"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    const QString expected = fx.env.path("expected.jpg");
    // ShrinkImageFile, run on the same picture with width 800, produces the reference bytes to
    // compare the received file against.
    ASSERT_EQ(ShrinkImageFile(path, 800, expected), expected);
    QFile shrunk(expected);
    ASSERT_TRUE(shrunk.open(QIODevice::ReadOnly));

    const auto upload = fx.addUpload(path, 1, 800);
    QStringList duringUpload{"not seen"};
    // onBlock runs the lambda when block 1 arrives. The starting value "not seen" makes the check
    // below fail if the lambda never runs, and an empty list means no compress_* file exists while
    // blocks are being sent.
    onBlock(fx.gateway, 1, [&duringUpload] { duringUpload = workCopies(); });
    fx.runUpload(upload.uploadKey);
    EXPECT_TRUE(duringUpload.isEmpty()) << duringUpload.join(' ').toStdString();
    const QByteArray received = fx.gateway.uploads().fileContent(upload.fileKey);
    EXPECT_EQ(received, shrunk.readAll());
    EXPECT_EQ(QImage::fromData(received).width(), 800);
    EXPECT_EQ(attribute(fx.gateway.uploads().blocks(upload.fileKey).first(), "SHRUNK"), "1");
    EXPECT_TRUE(workCopies().isEmpty()) << workCopies().join(' ').toStdString();
    // The original is reread from its start to show that shrinking left its bytes unchanged.
    original.seek(0);
    EXPECT_EQ(original.readAll(), before);

    // A narrow picture goes as it is.
    QImage narrow(640, 100, QImage::Format_RGB32);
    narrow.fill(Qt::red);
    ASSERT_TRUE(narrow.save(fx.env.path("media/narrow.png"), "PNG"));
    // 640 is within the 800 limit, so the received bytes are the PNG as written and SHRUNK is 0.
    const auto plain = fx.addUpload(fx.env.path("media/narrow.png"), 1, 800);
    fx.runUpload(plain.uploadKey);
    QFile narrowFile(fx.env.path("media/narrow.png"));
    ASSERT_TRUE(narrowFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(fx.gateway.uploads().fileContent(plain.fileKey), narrowFile.readAll());
    EXPECT_EQ(attribute(fx.gateway.uploads().blocks(plain.fileKey).first(), "SHRUNK"), "0");
}

// Also in a database that no upgrade has reached yet: the upload keeps what it went from all the same.
TEST_F(BlockUpload, AFailedUploadResumesAtTheBlockTheServiceNames) {
    ASSERT_TRUE(fx.db->exec("drop table UploadSources"));
    // 5 × 256000 + 1234 bytes make six blocks.
    const QByteArray content = noiseBytes(5 * kBlock + 1234);
    const QString path = fx.writeMedia("resume.bin", content);
    // The first two block sends are accepted and the third is refused, which ends the first upload
    // with error -1.
    fx.gateway.on(111, GatewayReply::protocol(), 2);
    fx.gateway.on(111, GatewayReply::errors({"disk full"}), 1);
    const auto first = fx.addUpload(path, 1, 1);
    fx.runUpload(first.uploadKey);
    EXPECT_EQ(fx.row(first.uploadKey)["error"].toInt(), -1);
    EXPECT_EQ(fx.gateway.uploads().blocks(first.fileKey).size(), 2) << "the third block was refused";

    // From here the gateway answers the status query from the blocks it already holds, so it names
    // block 3.
    fx.gateway.uploads().setResumeFromReceived(true);
    const int before = int(fx.gateway.requestsFor(111).size());
    const auto second = fx.addUpload(path, 1, 1);
    // The second row takes the first upload's file key, so the gateway adds to the same received
    // file.
    fx.db->exec("update uploads set [FileKey]=? where [key]=?", {first.fileKey, second.uploadKey});
    fx.runUpload(second.uploadKey);
    const QList<RecordedRequest> sent = fx.gateway.requestsFor(111).mid(before);
    ASSERT_EQ(sent.size(), 4);
    // mid(2) skips the first run's two blocks; the resumed run sends blocks 3 to 6 and the whole
    // content matches.
    const QList<ReceivedBlock> blocks = fx.gateway.uploads().blocks(first.fileKey).mid(2);
    EXPECT_EQ(column(blocks, "BLOCK"), QStringList({"3", "4", "5", "6"}));
    EXPECT_EQ(fx.gateway.uploads().fileContent(first.fileKey), content);
    const QVariantMap row = fx.row(second.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(row["error"].toInt(), 0);
    EXPECT_EQ(row["percentcomplete"].toInt(), 100);
}

TEST_F(BlockUpload, AResumeOutsideTheFileStartsAtTheFirstBlockAndAStopStatusSendsNothing) {
    const QByteArray content = noiseBytes(2 * kBlock);
    const auto outside = fx.addUpload(fx.writeMedia("x.bin", content), 1, 1, 31);
    // The status is keyed by addUpload's fourth argument. "0|0|1|9" asks to start at block 9 of a
    // two-block file, so sending starts at block 1 instead.
    fx.gateway.uploads().setResumeStatus(31, "0|0|1|9");
    fx.runUpload(outside.uploadKey);
    EXPECT_EQ(column(fx.gateway.uploads().blocks(outside.fileKey), "BLOCK"), QStringList({"1", "2"}));
    EXPECT_EQ(fx.gateway.uploads().fileContent(outside.fileKey), content);

    const auto done = fx.addUpload(fx.writeMedia("y.bin", content), 1, 1, 32);
    // A third field of 2 means nothing to send: no block goes out, yet the row ends complete
    // without error.
    fx.gateway.uploads().setResumeStatus(32, "0|0|2|1");
    fx.runUpload(done.uploadKey);
    EXPECT_TRUE(fx.gateway.uploads().blocks(done.fileKey).isEmpty());
    EXPECT_EQ(fx.row(done.uploadKey)["complete"].toInt(), -1);
    EXPECT_EQ(fx.row(done.uploadKey)["error"].toInt(), 0);
}

TEST_F(BlockUpload, ASparseFileBeyondFourGiBResumesNearItsEnd) {
    // 5 GiB + 17 = 5368709137 bytes, which is 20971 full blocks and a last one of 133137, a size
    // beyond any 32-bit offset.
    const qint64 size = (5LL << 30) + 17;
    const QString path = fx.env.path("media/huge.img");
    QDir().mkpath(fx.env.path("media"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize gives the file its full size; only the last 200000 bytes are written, as noise.
        ASSERT_TRUE(file.resize(size));
        file.seek(size - 200000);
        file.write(noiseBytes(200000));
    }
    const BlockPlan plan = BlockPlan::For(size);
    // A first upload that the service stopped at its first block leaves what it went from: the file.
    const auto first = fx.addUpload(path, 1, 1, 44);
    fx.gateway.on(111, GatewayReply::errors({"disk full"}), 1);
    fx.runUpload(first.uploadKey);
    ASSERT_EQ(fx.row(first.uploadKey)["error"].toInt(), -1);
    const auto upload = fx.addUploadAgain(first);
    // Starting at BlockCount − 1 = 20971 sends only the last two blocks.
    fx.gateway.uploads().setResumeStatus(44, QStringLiteral("0|0|1|%1").arg(plan.BlockCount - 1));
    fx.runUpload(upload.uploadKey);

    const QList<ReceivedBlock> blocks = fx.gateway.uploads().blocks(upload.fileKey);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(column(blocks, "FILESIZE"), QStringList(2, QString::number(size)));
    EXPECT_EQ(column(blocks, "BLOCK"), QStringList({"20971", "20972"}));
    EXPECT_EQ(column(blocks, "BLOCKSIZE"), QStringList({"256000", "133137"}));
    EXPECT_EQ(column(blocks, "BLOCKCOUNT"), QStringList(2, "20972"));
    EXPECT_EQ(column(blocks, "LASTBLOCK"), QStringList({"NO", "YES"}));

    // The blocks landed at their 64-bit offsets.
    QFile received(fx.gateway.uploads().filePath(upload.fileKey));
    QFile source(path);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The received file has the full size, so the two blocks were written at their own offsets
    // rather than appended.
    EXPECT_EQ(received.size(), size);
    const qint64 from = plan.StartOffset(plan.BlockCount - 1);
    received.seek(from);
    source.seek(from);
    EXPECT_EQ(received.readAll(), source.readAll());
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["totalbytes"].toLongLong(), size);
    // sentbytes and percentcomplete count the whole file, although this run sent only two blocks.
    EXPECT_EQ(row["sentbytes"].toLongLong(), size);
    EXPECT_EQ(row["currentblock"].toInt(), 20972);
    EXPECT_EQ(row["percentcomplete"].toInt(), 100);
}

// Describes one failure scenario. arrange prepares the fixture, the file or the held cLargeFile
// before the upload is added, and the other fields are the expected outcomes.
struct FailureCase {
    const char* name;
    std::function<void(UploadFixture&, const QString& path, cLargeFile& holder)> arrange;
    QStringList marks;
    int error;     // Uploads.Error
    int errorCode; // Uploads.ErrorCode
    QList<qint32> logged;
    // A send the service stopped before its last block stays in progress.
    int inProgress = 0;
};

// gtest calls PrintTo to show a parameter, so a failure names its case instead of dumping the
// struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UploadFailure, LeavesTheRowTheServiceAndTheLogAsExpected) {
    const FailureCase& c = GetParam();
    UploadFixture fx;
    const QString path = fx.writeMedia("f.bin", noiseBytes(3 * kBlock));
    // holder lives until the test ends, so a file it opens in arrange stays open while the upload
    // runs.
    cLargeFile holder;
    c.arrange(fx, path, holder);
    const auto upload = fx.addUpload(path);
    fx.runUpload(upload.uploadKey);
    EXPECT_EQ(marks(fx.gateway), c.marks);
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(row["error"].toInt(), c.error);
    EXPECT_EQ(row["errorcode"].toInt(), c.errorCode);
    EXPECT_EQ(row["inprogress"].toInt(), c.inProgress);
    EXPECT_EQ(fx.loggedCodes(), c.logged);
}

// The last argument names each instance after its case; gtest requires these names to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFailure,
    ::testing::Values(
        FailureCase{"vanished",
                    [](UploadFixture&, const QString& path, cLargeFile&) { QFile::remove(path); },
                    {"107 ec=1 rk=900"},
                    0,
                    0,
                    {}},
        FailureCase{"notARegularFile",
                    [](UploadFixture&, const QString& path, cLargeFile&) {
                        // A FIFO in the file's place exists but is not a regular file, and it is
                        // expected to end like a missing file, with 107 and ec=1.
                        QFile::remove(path);
                        ::mkfifo(QFile::encodeName(path).constData(), 0600);
                    },
                    {"107 ec=1 rk=900"},
                    0,
                    0,
                    {}},
        FailureCase{"vanishedMidway",
                    [](UploadFixture& fx, const QString& path, cLargeFile&) {
                        // Removing the file once block 1 has arrived leads to 122 with ErrorCode
                        // 23 and nothing logged.
                        onBlock(fx.gateway, 1, [path] { QFile::remove(path); });
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {}},
        FailureCase{"changedMidway",
                    [](UploadFixture& fx, const QString& path, cLargeFile&) {
                        // Appending when block 2 arrives changes the file mid-upload, and it ends
                        // the same way as removal.
                        onBlock(fx.gateway, 2, [path] {
                            QFile file(path);
                            if (file.open(QIODevice::Append))
                                file.write("more");
                        });
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {}},
        FailureCase{"busy",
                    [](UploadFixture&, const QString& path, cLargeFile& holder) { holder.OpenFile(path); },
                    {"107 ec=12 rk=900"},
                    0,
                    0,
                    {}},
        FailureCase{"blockRefused",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        // One block is accepted, then the second gets an error document; unlike
                        // losing the file, a refused block logs code 1018.
                        fx.gateway.on(111, GatewayReply::protocol(), 1);
                        fx.gateway.on(111, GatewayReply::errors({"disk full"}), 1);
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {1018}},
        FailureCase{"blockAnsweredWithNothing",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        // An empty document counts as a refusal too.
                        fx.gateway.on(111, GatewayReply::document({}));
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {1018}},
        FailureCase{"blockHttpError",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        fx.gateway.on(111, GatewayReply::httpError(500));
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {1018}},
        FailureCase{"laterBlockHttpError",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        fx.gateway.on(111, GatewayReply::protocol(), 1);
                        fx.gateway.on(111, GatewayReply::httpError(503), 1);
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {1018}},
        FailureCase{"stopOrder",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        DbConnection* db = fx.db.get();
                        // Every Uploads row gets errorcode 25 during block 1. The run then stops
                        // with 122, and the row ends with 23, not 25.
                        onBlock(fx.gateway, 1, [db] { db->exec("update uploads set errorcode=25"); });
                    },
                    {"111", "122 rk=900"},
                    -1,
                    23,
                    {}},
        FailureCase{"cancelled",
                    [](UploadFixture& fx, const QString&, cLargeFile&) {
                        fx.gateway.on(111, GatewayReply::protocol(), 1);
                        // A CANCEL UPLOAD item in reply to the second block ends sending without a
                        // 122; the row stays in progress with error 0.
                        fx.gateway.on(111, GatewayReply::document({{"CANCEL UPLOAD", ""}}), 1);
                    },
                    {"111"},
                    0,
                    0,
                    {},
                    1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(BlockUpload, AFailedStatusQueryFailsTheUpload) {
    for (const GatewayReply& reply : {GatewayReply::httpError(500), GatewayReply::malformed(),
                                      GatewayReply::errors({"no"}), GatewayReply::document({{"S", "1|2"}})}) {
        // A fresh fixture for each reply keeps each run's request log and row separate.
        UploadFixture one;
        one.gateway.onPage("/brv/txgetuploadstatus.asp", reply);
        const auto upload = one.addUpload(one.writeMedia("s.bin", "abc"), 1, 1);
        one.runUpload(upload.uploadKey);
        // The status query fails before any block is sent, so no 111 appears, only the page and
        // the 122.
        EXPECT_EQ(marks(one.gateway), QStringList({"/brv/txgetuploadstatus.asp", "122 rk=900"}));
        const QVariantMap row = one.row(upload.uploadKey);
        EXPECT_EQ(row["error"].toInt(), -1);
        EXPECT_EQ(row["errorcode"].toInt(), 23);
        EXPECT_EQ(one.loggedCodes(), QList<qint32>{1018});
    }
}

TEST_F(BlockUpload, TheNextUploadIsAskedForAfterAnUploadOfTypeTwoOnly) {
    const auto chained = fx.addUpload(fx.writeMedia("c.bin", "abc"), 2);
    fx.runUpload(chained.uploadKey);
    const auto single = fx.addUpload(fx.writeMedia("d.bin", "abc"), 1);
    fx.runUpload(single.uploadKey);
    // Of the two uploads, only the type-2 one asked for the next upload.
    EXPECT_EQ(fx.gateway.uploads().nextUploadTypes(), QList<int>{2});
    EXPECT_EQ(fx.gateway.openSessions(), QList<int>()) << "every session was closed";
}

TEST_F(BlockUpload, ARowThatNeverComesEndsTheRunWithNothingSentOrWritten) {
    // Key 999 has no row: after commands 100 and 101 the run ends without sending anything else or
    // adding a row.
    fx.runUpload(999);
    QList<int> commands;
    for (const RecordedRequest& request : fx.gateway.requests())
        commands << request.command();
    EXPECT_EQ(commands, QList<int>({100, 101}));
    EXPECT_EQ(fx.db->scalar("select count(*) from uploads").toInt(), 0);
}

TEST_F(BlockUpload, DebugModeLeavesTheDebugFiles) {
    fx.install(UploadCompression(), true);
    const auto upload = fx.addUpload(fx.writeMedia("g.bin", noiseBytes(kBlock + 10)), 1, 1);
    fx.runUpload(upload.uploadKey);
    const QString misc = cWorkFolder().MiscPath();
    for (const char* name : {"upload.xml", "uploadlog.csv", "checkdbg.txt", "checkdbgs.txt"})
        EXPECT_TRUE(QFile::exists(misc + "/" + name)) << name;
    QFile log(misc + "/uploadlog.csv");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // kBlock + 10 bytes go as two blocks, and the CSV log is expected to hold exactly three
    // newlines.
    EXPECT_EQ(log.readAll().count('\n'), 3);
}

} // namespace
