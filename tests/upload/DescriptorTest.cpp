/*
 * Unit tests for the upload's separate pieces, each checked without a gateway. They cover how
 * BlockPlan cuts a size into blocks and samples, PercentSent's rounding, how UploadStatus reads
 * the service's S item, and cXML's block descriptor. They also cover cCompressionExcl's extension
 * list, TransmitterCommand's argument parsing and cTxItem's content type. Several tests run a
 * table of cases and tag each failure with its input.
 */
#include "BlockPlan.h"
#include "Transmitter.h"
#include "UploadStatus.h"
#include "cCompressionExcl.h"
#include "cResponse.h"
#include "cTxItem.h"
#include "cXML.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Collects the attributes of every FILE element in document order, so a comparison also checks
// their order; a parse error fails the test without stopping it.
QList<QPair<QString, QString>> fileAttributes(const QString& xml) {
    QList<QPair<QString, QString>> attributes;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("FILE")) {
            for (const QXmlStreamAttribute& a : reader.attributes())
                attributes.append({a.name().toString(), a.value().toString()});
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return attributes;
}

TEST(BlockPlan, CutsFilesIntoBlocksAndSamples) {
    struct Case {
        qint64 size;
        qint32 count;
        qint32 last;
        qint32 samples;
    };
    // 600000 bytes = 2 × 256000 + 88000, so three blocks with a last one of 88000. From 11 blocks
    // up, the expected sample count is 5 % of the block count rounded half to even, e.g. 20972 ×
    // 0.05 = 1048.6 → 1049, while the smaller sizes expect 5.
    const Case cases[] = {
        {0, 0, 256000, 5},
        {1, 1, 1, 5},
        {256000, 1, 256000, 5},
        {256001, 2, 1, 5},
        {600000, 3, 88000, 5},
        {256000LL * 11, 11, 256000, 1}, // 0.55
        {256000LL * 30, 30, 256000, 2}, // 1.5: the even neighbour
        {256000LL * 50, 50, 256000, 2}, // 2.5: the even neighbour
        {256000LL * 100, 100, 256000, 5},
        {(5LL << 30) + 17, 20972, 133137, 1049}, // beyond 4 GiB
    };
    for (const Case& c : cases) {
        const BlockPlan plan = BlockPlan::For(c.size);
        EXPECT_EQ(plan.BlockCount, c.count) << c.size;
        EXPECT_EQ(plan.LastBlockSize, c.last) << c.size;
        EXPECT_EQ(plan.SampleCount, c.samples) << c.size;
    }
    const BlockPlan big = BlockPlan::For((5LL << 30) + 17);
    // Blocks are numbered from 1: the last, 20972, starts at 20971 × 256000 and ends at the file
    // size, and neither 0 nor BlockCount + 1 belongs to the plan.
    EXPECT_EQ(big.StartOffset(big.BlockCount), 20971LL * 256000);
    EXPECT_EQ(big.EndOffset(big.BlockCount), (5LL << 30) + 17);
    EXPECT_FALSE(big.Contains(0));
    EXPECT_FALSE(big.Contains(big.BlockCount + 1));
}

TEST(BlockPlan, PercentRoundsHalvesToEvenAndShowsBelowOneAsNothing) {
    EXPECT_EQ(PercentSent(5, 1000), 0);     // 0.5
    EXPECT_EQ(PercentSent(15, 1000), 2);    // 1.5
    EXPECT_EQ(PercentSent(25, 1000), 2);    // 2.5
    EXPECT_EQ(PercentSent(996, 1000), 100); // 99.6
    EXPECT_EQ(PercentSent(1000, 1000), 100);
    // 5/6 of the way is 83.33 %, which gives 83; a zero total gives 0 rather than a division by
    // zero.
    EXPECT_EQ(PercentSent(5LL << 30, 6LL << 30), 83);
    EXPECT_EQ(PercentSent(10, 0), 0);
}

TEST(UploadStatus, ReadsTheServicesAnswer) {
    struct Case {
        const char* value;
        UploadStatus::Kind kind;
        qint32 block;
    };
    using K = UploadStatus::Kind;
    // The value splits at '|'. With 1 in the third field, the fourth names the start block, or
    // block 1 when it is absent or blank. A 2 there, or an all-blank value, means nothing to send.
    // Fewer than three fields or any non-number fails.
    const Case cases[] = {
        {"0|7|1|3", K::StartAt, 3},       {"0|7|1", K::StartAt, 1},    {"0|7|1| ", K::StartAt, 1},
        {"0|7|2|3", K::NothingToSend, 0}, {"  ", K::NothingToSend, 0}, {"0|7", K::Failed, 0},
        {"0|x|1|3", K::Failed, 0},        {"0|7|y|3", K::Failed, 0},   {"0|7|1|z", K::Failed, 0},
    };
    for (const Case& c : cases) {
        cResponse reply;
        reply.Load(QStringLiteral("<root><ITEM name=\"S\">%1</ITEM></root>").arg(QString::fromUtf8(c.value)));
        const UploadStatus status = UploadStatus::FromReply(reply);
        EXPECT_EQ(status.kind, c.kind) << c.value;
        EXPECT_EQ(status.Block, c.block) << c.value;
    }
    // A reply with no S item reads as a start, while a page that is not the expected document
    // fails.
    cResponse none;
    none.Load(QStringLiteral("<root></root>"));
    EXPECT_EQ(UploadStatus::FromReply(none).kind, K::StartAt);
    cResponse error;
    error.Load(QStringLiteral("<html>500</html>"));
    EXPECT_EQ(UploadStatus::FromReply(error).kind, K::Failed);
}

TEST(cXML, DescribesAPlainBlockInTheAttributeOrder) {
    cXML d;
    d.TotalSize = 600000;
    d.Block = 2;
    d.ActualBlockSize = 256000;
    d.BlockCount = 3;
    d.FileKey = 17;
    d.Version = 2;
    d.RemoteKey = 4711;
    d.MakeXML();
    // LASTBLOCK and COMPRESSED read NO because neither was set, and SHRUNK is 0 because WasShrunk
    // stays unset.
    const QList<QPair<QString, QString>> expected = {
        {"FILESIZE", "600000"}, {"BLOCK", "2"},       {"BLOCKSIZE", "256000"}, {"BLOCKCOUNT", "3"},
        {"EXTKEY", "17"},       {"VERSION", "2"},     {"SHRUNK", "0"},         {"MEDIAKEY", "4711"},
        {"LASTBLOCK", "NO"},    {"COMPRESSED", "NO"},
    };
    EXPECT_EQ(fileAttributes(d.XML), expected);
    EXPECT_TRUE(
        d.XML.contains("<BRVXML TITLE=\"BrisvaneXML\" xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"))
        << d.XML.toStdString();
    // EncodedXML is form-encoded: spaces become '+', and even the '.' in the version is escaped,
    // as %2E.
    EXPECT_TRUE(d.EncodedXML.startsWith("%3C%3Fxml+version%3D%221%2E0%22")) << d.EncodedXML.toStdString();
}

TEST(cXML, ACompressedBlockCarriesItsArchiveSize) {
    cXML d;
    d.TotalSize = 9LL << 30;
    d.Block = 36000;
    d.ActualBlockSize = 256000;
    d.BlockCount = 37749;
    d.Compressed = true;
    d.CompressedSize = 1234;
    d.LastBlock = true;
    d.WasShrunk = true;
    d.MakeXML();
    const auto attributes = fileAttributes(d.XML);
    ASSERT_EQ(attributes.size(), 11);
    // 9 << 30 = 9663676416 must appear whole, past 32 bits. Index 6 is SHRUNK, 8 is LASTBLOCK and
    // 9 is COMPRESSED, and COMPRESSEDSIZE comes last as the eleventh attribute.
    EXPECT_EQ(attributes[0].second, "9663676416");
    EXPECT_EQ(attributes[6].second, "1");
    EXPECT_EQ(attributes[8].second, "YES");
    EXPECT_EQ(attributes[9].second, "YES");
    EXPECT_EQ(attributes[10], qMakePair(QStringLiteral("COMPRESSEDSIZE"), QStringLiteral("1234")));
}

TEST(cCompressionExcl, HoldsTrimmedUpperCasedTypesAndMatchesTheExtension) {
    cCompressionExcl exclusions;
    // Load splits at commas, trims and upper-cases each part, and keeps the empty part between the
    // two commas.
    exclusions.Load(QStringLiteral(" zip , MP3,,jpg"));
    EXPECT_EQ(exclusions.Types, QStringList({"ZIP", "MP3", "", "JPG"}));
    // The match uses the extension after the last dot, ignores case and trims the path first. A
    // trailing space therefore still matches MP3, while a directory named zip does not.
    EXPECT_TRUE(exclusions.IsExcl("/home/u/media/song.mp3 "));
    EXPECT_TRUE(exclusions.IsExcl("/home/u/work/misc/compress_a1B2c3_Photo.JPG"));
    EXPECT_FALSE(exclusions.IsExcl("/home/u/media/notes.txt"));
    EXPECT_FALSE(exclusions.IsExcl("/home/u/media/README")) << "the empty entry matches nothing";
    EXPECT_FALSE(exclusions.IsExcl("/home/u/zip/file.mp4"));

    cCompressionExcl none;
    none.Load(QString());
    EXPECT_TRUE(none.Types.isEmpty());
    EXPECT_FALSE(none.IsExcl("/a/b.zip"));
}

TEST(TransmitterCommand, TakesASwitchOnlyAsTheWholeFirstArgument) {
    using M = TransmitterCommand::Mode;
    struct Case {
        QStringList args;
        M mode;
        qint32 key;
    };
    // The key may follow as its own argument or after a space in the same one. A missing, blank,
    // non-numeric or negative key gives Nothing with key 0, and /reg is refused although /up and
    // /check are accepted.
    const Case cases[] = {
        {{"/REG"}, M::Register, 0},        {{"/reg"}, M::Nothing, 0},      {{"/up", "42"}, M::Upload, 42},
        {{"/UP 42"}, M::Upload, 42},       {{"/UP"}, M::Nothing, 0},       {{"/UP", "  "}, M::Nothing, 0},
        {{"/UP", "4x"}, M::Nothing, 0},    {{"/UP", "-3"}, M::Nothing, 0}, {{"/check"}, M::Check, 0},
        {{"/home/u/UP/x"}, M::Nothing, 0}, {{"/CHECKS"}, M::Nothing, 0},   {{}, M::Nothing, 0},
    };
    for (const Case& c : cases) {
        const TransmitterCommand command = TransmitterCommand::Parse(c.args);
        EXPECT_EQ(command.mode, c.mode) << c.args.join(' ').toStdString();
        EXPECT_EQ(command.uploadKey, c.key) << c.args.join(' ').toStdString();
    }
}

TEST(cTxItem, OnlyPictureTypesMayBeShrunk) {
    // jpg, jpeg, bmp, png and gif in any case give type 1 and everything else gives 3. The
    // extension comes from the last path part, so a directory ending in .jpg does not count.
    for (const char* path : {"/a/b.jpg", "/a/b.JPEG", "/a/b.bmp", "/a/b.Png", "/a/b.gif"})
        EXPECT_EQ(cTxItem::ContentType(path), 1) << path;
    for (const char* path : {"/a/b.tif", "/a/b.ico", "/a/b", "/a.jpg/b"})
        EXPECT_EQ(cTxItem::ContentType(path), 3) << path;
}

} // namespace
