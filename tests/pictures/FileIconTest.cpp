/*
 * Tests for cFileIcon, which holds a numbered list of images, fills them from Qt images or raw
 * bytes, and reads and writes icon files. Each test saves into a TestEnvironment directory and
 * reads the raw bytes back, checking the 6-byte header, the 16-byte directory entries that follow
 * it and each image's bitmap header, palette, colour bits and mask bits. Images are numbered from
 * 1: AddImage returns the new number, or 0 when it refuses the size. Damaged files are made by
 * changing or cutting a good saved file, and errors are compared as text through raised.
 */
#include "TestEnvironment.h"
#include "pictures/cFileIcon.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Reads a little-endian field at a byte offset; the caller must keep the offset inside the array.
quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// A file that cannot be opened reads as an empty array, so a failed save shows up as a size
// mismatch.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The directory entry of image i (from 0) as "width height colours reserved planes bits bytes offset".
std::string entryOf(const QByteArray& file, int i) {
    // The header takes 6 bytes and each directory entry 16, so entry 1 starts at 22.
    const qsizetype at = 6 + 16 * i;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(quint8(file[at]))
        .arg(quint8(file[at + 1]))
        .arg(quint8(file[at + 2]))
        .arg(quint8(file[at + 3]))
        .arg(u16(file, at + 4))
        .arg(u16(file, at + 6))
        .arg(u32(file, at + 8))
        .arg(u32(file, at + 12))
        .toStdString();
}

// The error a call raises, as "number message", or "none".
template <typename F> std::string raised(F&& call) {
    try {
        call();
    } catch (const cFileIcon::Error& e) {
        // The number is printed in hex without a prefix, e.g. "8004041b"; only cFileIcon::Error is
        // caught, so any other exception fails the test.
        return QStringLiteral("%1 %2").arg(quint32(e.number()), 0, 16).arg(e.description()).toStdString();
    }
    return "none";
}

class FileIconTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return env.path(name); }
    test::TestEnvironment env;
};

} // namespace

TEST_F(FileIconTest, OneImageOf32By32At8BitsMakesTheStandardFile) {
    cFileIcon icon;
    EXPECT_EQ(icon.AddImage(32, 32, 8), 1);
    ASSERT_TRUE(icon.SaveIcon(file("one.ico")));
    const QByteArray bytes = readAll(file("one.ico"));
    // 2238 = 6 header + 16 entry + 2216 image, where 2216 = 40 bitmap header + 1024 palette (256
    // entries of 4 bytes) + 1024 colour bytes (32 rows of 32) + 128 mask bytes (32 rows of one
    // 32-bit word).
    ASSERT_EQ(bytes.size(), 2238);
    EXPECT_EQ(u16(bytes, 0), 0);
    EXPECT_EQ(u16(bytes, 2), 1);
    EXPECT_EQ(u16(bytes, 4), 1);
    // The colour count is 0 for 8 bits because 256 does not fit the byte; the image starts at 22,
    // right after the single entry.
    EXPECT_EQ(entryOf(bytes, 0), "32 32 0 0 1 8 2216 22");
    // The bitmap header: size 40, width 32, height twice 32, one plane, 8 bits, the rest 0.
    EXPECT_EQ(u32(bytes, 22), 40u);
    EXPECT_EQ(u32(bytes, 26), 32u);
    // The height field counts the colour rows and the mask rows together, hence 64.
    EXPECT_EQ(u32(bytes, 30), 64u);
    EXPECT_EQ(u16(bytes, 34), 1);
    EXPECT_EQ(u16(bytes, 36), 8);
    EXPECT_EQ(bytes.mid(38, 24), QByteArray(24, '\0'));
    // Colour table entries (blue, green, red, 0): standard colours, then the colour cube, then zeros.
    auto entry = [&](int i) { return bytes.mid(62 + 4 * i, 4).toHex().toStdString(); };
    EXPECT_EQ(entry(0), "00000000");
    EXPECT_EQ(entry(1), "00800000");
    EXPECT_EQ(entry(3), "00008000");
    EXPECT_EQ(entry(7), "c0c0c000");
    EXPECT_EQ(entry(15), "ffffff00");
    EXPECT_EQ(entry(16), "00000000");
    EXPECT_EQ(entry(17), "33000000");
    EXPECT_EQ(entry(21), "00330000");
    EXPECT_EQ(entry(41), "00003300");
    EXPECT_EQ(entry(140), "cccccc00");
    EXPECT_EQ(entry(141), "00000000");
    // A newly added image has every colour and mask byte zero.
    EXPECT_EQ(bytes.mid(62 + 1024), QByteArray(1024 + 128, '\0'));
    EXPECT_EQ(icon.fileName(), file("one.ico"));
}

TEST_F(FileIconTest, ImageSizesAndDirectoryEntries) {
    struct Case {
        int width, height, bits;
        const char* entry;
    };
    // Sizes follow the same sum with rows padded to 4 bytes, e.g. 20x10 at 24 bits: 40 + 10 rows
    // of 60 colour bytes + 10 mask rows of 4 = 680; a width or height of 256 is written as 0.
    const Case cases[] = {
        {32, 32, 8, "32 32 0 0 1 8 2216 22"},     {16, 16, 4, "16 16 16 0 1 4 296 22"},
        {32, 32, 1, "32 32 2 0 1 1 304 22"},      {48, 48, 24, "48 48 0 0 1 24 7336 22"},
        {20, 10, 24, "20 10 0 0 1 24 680 22"},    {16, 16, 16, "16 16 0 0 1 16 616 22"},
        {256, 256, 32, "0 0 0 0 1 32 270376 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        cFileIcon icon;
        ASSERT_EQ(icon.AddImage(c.width, c.height, c.bits), 1);
        EXPECT_EQ(icon.ImageBitCount(1), c.bits);
        ASSERT_TRUE(icon.SaveIcon(file("size.ico")));
        const QByteArray bytes = readAll(file("size.ico"));
        EXPECT_EQ(entryOf(bytes, 0), c.entry);
        EXPECT_EQ(bytes.size(), 22 + icon.ImageSize(1));
    }
    cFileIcon icon;
    // A zero width, a side over 256 and a bit depth of 2 are each refused with 0 and add nothing.
    EXPECT_EQ(icon.AddImage(0, 16, 8), 0);
    EXPECT_EQ(icon.AddImage(16, 257, 8), 0);
    EXPECT_EQ(icon.AddImage(16, 16, 2), 0);
    EXPECT_EQ(icon.ImageCount(), 0);
}

TEST_F(FileIconTest, AddingAndRemovingImagesKeepsOffsetsConsecutive) {
    cFileIcon icon;
    ASSERT_EQ(icon.AddImage(32, 32, 8), 1);
    ASSERT_EQ(icon.AddImage(16, 16, 4), 2);
    ASSERT_TRUE(icon.SaveIcon(file("two.ico")));
    QByteArray bytes = readAll(file("two.ico"));
    // With two entries the directory ends at 6 + 2*16 = 38, and the second image follows the first
    // at 38 + 2216 = 2254.
    EXPECT_EQ(entryOf(bytes, 0), "32 32 0 0 1 8 2216 38");
    EXPECT_EQ(entryOf(bytes, 1), "16 16 16 0 1 4 296 2254");
    EXPECT_EQ(bytes.size(), 38 + 2216 + 296);
    EXPECT_EQ(icon.IconIndex(16, 16, 4), 2);
    // IconIndex matches width, height and bits together, and returns 0 when none matches.
    EXPECT_EQ(icon.IconIndex(16, 16, 8), 0);

    ASSERT_EQ(icon.AddImage(48, 48, 1), 3);
    // Removing image 2 moves image 3 into its place, so its data now starts where image 2's did;
    // 816 = 40 + 8 palette + 384 colour + 384 mask for 48x48 at 1 bit.
    icon.RemoveImage(2);
    ASSERT_EQ(icon.ImageCount(), 2);
    // Without a name the save goes to the file of the last save.
    ASSERT_TRUE(icon.SaveIcon());
    bytes = readAll(file("two.ico"));
    EXPECT_EQ(entryOf(bytes, 0), "32 32 0 0 1 8 2216 38");
    EXPECT_EQ(entryOf(bytes, 1), "48 48 2 0 1 1 816 2254");
    EXPECT_EQ(bytes.size(), 38 + 2216 + 816);

    // A number past the end leaves the list as it is.
    icon.RemoveImage(7);
    EXPECT_EQ(icon.ImageCount(), 2);
    icon.RemoveImage(1);
    EXPECT_EQ(icon.ImageCount(), 1);
    icon.RemoveImage(0);
    EXPECT_EQ(icon.ImageCount(), 0);
}

TEST_F(FileIconTest, RaisedErrors) {
    cFileIcon empty;
    EXPECT_EQ(raised([&] { empty.SaveIcon(); }), "8004041b No filename specified.");
    // Saving an icon with no images raises before any file is created.
    EXPECT_EQ(raised([&] { empty.SaveIcon(file("none.ico")); }), "8004041c Icon contains no images.");
    EXPECT_FALSE(QFile::exists(file("none.ico")));

    cFileIcon icon;
    icon.AddImage(32, 32, 8);
    // A second image of the same width, height and bits is refused with an error, and the count
    // stays at 1.
    EXPECT_EQ(raised([&] { icon.AddImage(32, 32, 8); }), "80040419 Icon already exists.");
    EXPECT_EQ(icon.ImageCount(), 1);
    // The same error number is raised for a path that cannot be opened, here a directory, with its
    // own message.
    EXPECT_EQ(raised([&] { icon.SaveIcon(env.root()); }), "8004041c Couldn't open file for writing.");

    try {
        icon.AddImage(32, 32, 8);
        FAIL();
    } catch (const cFileIcon::Error& e) {
        EXPECT_EQ(e.source(), QStringLiteral("pictures_tests.cFileIcon"));
    }
}

TEST_F(FileIconTest, LoadingDamagedAndForeignFiles) {
    cFileIcon source;
    source.AddImage(16, 16, 4);
    source.AddImage(32, 32, 8);
    ASSERT_TRUE(source.SaveIcon(file("good.ico")));
    const QByteArray good = readAll(file("good.ico"));

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* outcome; // "true", "false" or the error raised
        bool isIcon;
    };
    QByteArray typeTwo = good;
    // Byte 2 holds the low byte of the type field; icons use type 1.
    typeTwo[2] = 2;
    QByteArray reserved = good;
    reserved[0] = 1;
    QByteArray noImages = good;
    noImages[4] = 0;
    QByteArray farOffset = good;
    // 6 + 16 + 12 is the offset field of the second directory entry, pointed far past the end of
    // the file.
    qToLittleEndian<quint32>(0x7ffffff0, farOffset.data() + 6 + 16 + 12);
    // A wrong header only makes LoadIcon return false, while a header that passes but data that
    // runs short raises; IsAnIconFile accepts only the whole file.
    const Case cases[] = {
        {"whole file", good, "true", true},
        {"type 2", typeTwo, "false", false},
        {"reserved field set", reserved, "false", false},
        {"no images", noImages, "false", false},
        {"short header", good.left(5), "false", false},
        {"directory cut short", good.left(6 + 16 + 8),
         "8004041a Failed to load icon: Icon Directory Array is Corrupt.", false},
        {"last image cut short", good.left(good.size() - 1),
         "8004041a Failed to load icon: Icon Images Array is Corrupt.", false},
        {"image beyond the end", farOffset, "8004041a Failed to load icon: Icon Images Array is Corrupt.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnvironment::writeFile(file("case.ico"), c.bytes);
        EXPECT_EQ(cFileIcon::IsAnIconFile(file("case.ico")), c.isIcon);
        cFileIcon icon;
        std::string outcome;
        const std::string error =
            raised([&] { outcome = icon.LoadIcon(file("case.ico")) ? "true" : "false"; });
        EXPECT_EQ(error == "none" ? outcome : error, c.outcome);
        // The name is kept even when loading fails or raises.
        EXPECT_EQ(icon.fileName(), file("case.ico"));
    }
    cFileIcon icon;
    EXPECT_FALSE(icon.LoadIcon(file("missing.ico")));
    EXPECT_FALSE(cFileIcon::IsAnIconFile(file("missing.ico")));
}

TEST_F(FileIconTest, DrawnImageSurvivesSaveAndLoad) {
    // Red, a colour near green, white and the black background, which becomes transparent.
    QImage surface(32, 32, QImage::Format_RGB32);
    surface.fill(Qt::black);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 28; ++x)
            surface.setPixel(x, y, qRgb(255, 0, 0));
    for (int y = 12; y < 20; ++y)
        for (int x = 4; x < 28; ++x)
            surface.setPixel(x, y, qRgb(10, 250, 12));
    for (int y = 20; y < 28; ++y)
        for (int x = 4; x < 28; ++x)
            surface.setPixel(x, y, qRgb(255, 255, 255));

    cFileIcon icon;
    icon.AddImage(32, 32, 8);
    icon.AddImage(16, 16, 24);
    // Image 1 takes the 32x32 picture from the origin with black as the transparent colour.
    icon.SetIconFromBitmap(surface, 1, 0, 0, qRgb(0, 0, 0));
    // Image 2 takes the 16x16 square at (8, 8) and passes no transparent colour.
    icon.SetIconFromBitmap(surface, 2, 8, 8);
    ASSERT_TRUE(icon.SaveIcon(file("drawn.ico")));

    cFileIcon loaded;
    ASSERT_TRUE(loaded.LoadIcon(file("drawn.ico")));
    ASSERT_EQ(loaded.ImageCount(), 2);
    EXPECT_EQ(loaded.ImageBitCount(2), 24);
    const QImage big = loaded.IconPicture(1);
    ASSERT_EQ(big.size(), QSize(32, 32));
    EXPECT_EQ(big.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(big.pixel(5, 5), qRgba(255, 0, 0, 255));
    // At 8 bits the near-green (10, 250, 12) comes back as pure green, while the 24-bit image
    // below keeps it exactly.
    EXPECT_EQ(big.pixel(5, 15), qRgba(0, 255, 0, 255));
    EXPECT_EQ(big.pixel(5, 25), qRgba(255, 255, 255, 255));
    // Without a transparent colour the pixel at the origin (8, 8), red, is the transparent one.
    const QImage small = loaded.IconPicture(2);
    EXPECT_EQ(small.pixel(0, 0), qRgba(0, 0, 0, 0));
    // Picture pixel (0, 5) is surface pixel (8, 13), inside the near-green band of rows 12 to 19.
    EXPECT_EQ(small.pixel(0, 5), qRgba(10, 250, 12, 255));

    // Another reader sees the same picture.
    const QImage viaQt(file("drawn.ico"), "ICO");
    ASSERT_FALSE(viaQt.isNull());
    EXPECT_EQ(viaQt.convertToFormat(QImage::Format_ARGB32).pixel(5, 15), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(viaQt.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)), 0);

    ASSERT_TRUE(loaded.SaveIcon(file("again.ico")));
    // Loading and saving again gives the same bytes.
    EXPECT_EQ(readAll(file("again.ico")), readAll(file("drawn.ico")));
}

TEST_F(FileIconTest, MaskImageDecidesTransparency) {
    QImage surface(16, 16, QImage::Format_RGB32);
    surface.fill(qRgb(0, 0, 255));
    QImage mask(16, 16, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int x = 0; x < 16; ++x)
        mask.setPixel(x, 0, qRgb(0, 0, 0));
    cFileIcon icon;
    icon.AddImage(16, 16, 4);
    // The transparent colour passed is the fill colour itself, yet row 1 stays opaque: the mask's
    // black row 0 alone becomes transparent.
    icon.SetIconFromBitmap(surface, 1, 0, 0, qRgb(0, 0, 255), &mask);
    const QImage picture = icon.IconPicture(1);
    EXPECT_EQ(picture.pixel(3, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(picture.pixel(3, 1), qRgba(0, 0, 255, 255));
}

TEST_F(FileIconTest, LoadedImagesStoredOutOfOrderAreSavedWhole) {
    cFileIcon source;
    source.AddImage(16, 16, 24);
    source.AddImage(16, 16, 8);
    QImage surface(16, 16, QImage::Format_RGB32);
    surface.fill(qRgb(255, 255, 0));
    surface.setPixel(0, 0, qRgb(0, 0, 0));
    source.SetIconFromBitmap(surface, 1, 0, 0);
    source.SetIconFromBitmap(surface, 2, 0, 0);
    ASSERT_TRUE(source.SaveIcon(file("ordered.ico")));
    const QByteArray ordered = readAll(file("ordered.ico"));
    // Field 8 of each entry is the image's byte size; the two entries start at 6 and 22.
    const quint32 first = u32(ordered, 6 + 8);
    const quint32 second = u32(ordered, 22 + 8);

    // The same icon with its second image stored first and a gap before the other.
    QByteArray swapped = ordered.left(38);
    // Image 1 now starts after image 2 and a 10-byte gap, and image 2 starts right after the
    // directory at 38.
    qToLittleEndian<quint32>(38 + second + 10, swapped.data() + 6 + 12);
    qToLittleEndian<quint32>(38, swapped.data() + 22 + 12);
    swapped += ordered.mid(38 + first, second) + QByteArray(10, 'x') + ordered.mid(38, first);
    test::TestEnvironment::writeFile(file("swapped.ico"), swapped);

    cFileIcon loaded;
    ASSERT_TRUE(loaded.LoadIcon(file("swapped.ico")));
    ASSERT_TRUE(loaded.SaveIcon(file("resaved.ico")));
    // Saving lays the images out again in directory order with no gap, giving back the first file
    // byte for byte.
    EXPECT_EQ(readAll(file("resaved.ico")), ordered);
}

TEST_F(FileIconTest, PaletteAndBits) {
    cFileIcon icon;
    icon.AddImage(8, 2, 8);
    icon.AddImage(8, 2, 24);
    const QByteArray palette = icon.GetPalette(1);
    ASSERT_EQ(palette.size(), 1024);
    // A 24-bit image has no palette, so the result is empty.
    EXPECT_TRUE(icon.GetPalette(2).isEmpty());

    QByteArray changed = palette;
    changed.replace(0, 4, QByteArray::fromHex("10203000"));
    icon.SetPalette(1, changed);
    EXPECT_EQ(icon.GetPalette(1), changed);

    // Two rows of 8 pixels: 8 bytes each for colour, one 32-bit word each for the mask.
    EXPECT_FALSE(icon.SetImageBits(1, QByteArray(15, '\0')));
    ASSERT_TRUE(icon.SetImageBits(1, QByteArray(16, '\0')));
    // Each mask row is 1 bit per pixel padded to a 32-bit word: 2 rows take 8 bytes, and 0x80
    // marks the first pixel of the first row.
    QByteArray mask(8, '\0');
    mask[0] = char(0x80);
    ASSERT_TRUE(icon.SetMaskBits(1, mask));
    const QImage picture = icon.IconPicture(1);
    // Rows are stored bottom up: the first mask row is the picture's last row.
    EXPECT_EQ(picture.pixel(0, 1), qRgba(0, 0, 0, 0));
    // Colour bits are all 0, so the pixel takes palette entry 0, stored blue 0x10, green 0x20, red
    // 0x30.
    EXPECT_EQ(picture.pixel(1, 1), qRgba(0x30, 0x20, 0x10, 255));
    // There is no image 3, so the mask is refused.
    EXPECT_FALSE(icon.SetMaskBits(3, mask));
}

TEST_F(FileIconTest, DrawsColourAndMaskParts) {
    cFileIcon icon;
    icon.AddImage(4, 4, 1);
    QImage surface(4, 4, QImage::Format_RGB32);
    surface.fill(Qt::white);
    surface.setPixel(0, 0, qRgb(0, 0, 0));
    icon.SetIconFromBitmap(surface, 1, 0, 0, qRgb(0, 0, 0));

    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(qRgb(0, 0, 255));
    QPainter painter(&canvas);
    icon.DrawIconImage(painter, 1, cFileIcon::Part::Colour, 0, 0);
    // The mask part comes out white where the image is transparent and black where it is opaque,
    // as the checks at x 4 and 5 show.
    icon.DrawIconImage(painter, 1, cFileIcon::Part::Mask, 4, 0, 0, 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(4, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(5, 0), qRgb(0, 0, 0));

    cFileIcon copy;
    icon.CloneTo(copy);
    EXPECT_EQ(copy.IconPicture(1), icon.IconPicture(1));
}
