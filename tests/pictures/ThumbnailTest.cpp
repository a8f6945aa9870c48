/*
 * Tests how the thumbnail functions turn files on disk into small JPEGs or, failing that,
 * type-icon PNGs. The pictures are written into a media folder, and MakeThumbnail,
 * MakeJpegThumbnail, ShrinkImageFile, CropToSquare and cIndexPictures are run on them. The tests
 * check the size, the cut and the look of the results, and which files land in the icon folder.
 * The ThumbnailTest fixture gives each test fresh icon and media folders. TypeIconTest also swaps
 * in a one-icon theme process-wide and restores the previous one afterwards.
 */
#include "TestEnvironment.h"
#include "ThumbnailScene.h"
#include "index/cIndexPictures.h"
#include "pictures/BRV_Thumbnail_common.h"
#include "pictures/MFreeImage.h"
#include "pictures/cFileIcon.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Edge length, in pixels, of the square thumbnails requested throughout.
constexpr int kSize = 75;

// Three upright bands, red, green and blue, each a third of the width.
QImage bands(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    // Band edges follow x * 3 compared with width and 2 * width. For a width of 10, columns 0–3
    // are red, 4–6 green and 7–9 blue, so the bands can be uneven by a pixel.
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           x * 3 < width       ? qRgb(255, 0, 0)
                           : x * 3 < 2 * width ? qRgb(0, 255, 0)
                                               : qRgb(0, 0, 255));
    return image;
}

// Writes the picture in a format Qt cannot write itself.
bool writeWithFreeImage(const QImage& image, const QString& path, FREE_IMAGE_FORMAT format) {
    // FreeImage reads a PNG copy saved beside the target, so Qt's drawing reaches formats Qt does
    // not write itself. The copy is removed whether or not the final save worked.
    const QString png = path + QStringLiteral(".src.png");
    if (!image.save(png, "PNG"))
        return false;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, QFile::encodeName(png).constData(), 0);
    FIBITMAP* full = FreeImage_ConvertTo24Bits(loaded);
    // A GIF needs a palette, so the 24-bit bitmap is quantised first. Other formats save the
    // 24-bit bitmap itself, and then out and full are the same bitmap, which must be unloaded only
    // once.
    FIBITMAP* out = format == FIF_GIF ? FreeImage_ColorQuantize(full, FIQ_WUQUANT) : full;
    const bool saved = FreeImage_Save(format, out, QFile::encodeName(path).constData(), 0);
    if (out != full)
        FreeImage_Unload(out);
    FreeImage_Unload(full);
    FreeImage_Unload(loaded);
    QFile::remove(png);
    return saved;
}

// The margins let a colour pass after JPEG compression and scaling have smeared it a little.
bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool isGreen(QRgb c) {
    return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

class ThumbnailTest : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        icons = env.path("icons");
        ASSERT_TRUE(QDir().mkpath(icons));
        ASSERT_TRUE(QDir().mkpath(env.path("media")));
    }
    QString media(const QString& name) const { return env.path(QStringLiteral("media/") + name); }
    // Only plain files, sorted by name, so tests can compare against a sorted list of expected
    // icon names.
    QStringList iconFiles() const { return QDir(icons).entryList(QDir::Files, QDir::Name); }

    test::TestEnvironment env;
    QString icons;
};

// A theme of one icon, a red square on transparent ground, for application/pdf.
class TypeIconTest : public ThumbnailTest {
protected:
    // The theme has one fixed 32-pixel folder holding only an application/pdf icon. The theme
    // paths and name are process-wide, so TearDown puts the saved ones back for later tests.
    void SetUp() override {
        ThumbnailTest::SetUp();
        const QString theme = env.path("themes/brvtest");
        ASSERT_TRUE(QDir().mkpath(theme + "/32x32/mimetypes"));
        test::TestEnvironment::writeFile(theme + "/index.theme", "[Icon Theme]\nName=brvtest\n"
                                                                 "Directories=32x32/mimetypes\n\n"
                                                                 "[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter(&icon).fillRect(8, 8, 16, 16, QColor(255, 0, 0));
        ASSERT_TRUE(icon.save(theme + "/32x32/mimetypes/application-pdf.png"));
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({env.path("themes")});
        QIcon::setThemeName("brvtest");
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
    }

    QStringList savedPaths;
    QString savedTheme;
};

} // namespace

// The cases show that IsImageFile accepts jpg, gif, png, bmp, ico and tif in any case, ignores a
// trailing space, and judges only the last extension of the last path part. It rejects jpeg, tiff,
// a bare ".jpg" and names with no extension.
TEST(Thumbnails, ImageFilesByExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"/m/a.jpg", true},  {"/m/A.JPG ", true}, {"b.Gif", true},        {"c.png", true},   {"d.bmp", true},
        {"e.ico", true},     {"f.tif", true},     {"g.jpeg", false},      {"h.tiff", false}, {"noext", false},
        {"/x.jpg/y", false}, {".jpg", false},     {"doc.jpg.doc", false},
    };
    for (const auto& [path, image] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IsImageFile(QString::fromUtf8(path)), image);
    }
}

// A picture at least 75 pixels on both sides yields 75 x 75. With one side shorter, that side is
// kept and the other is cut to 75 (100 x 60 gives 75 x 60). A picture smaller on both sides stays
// as it is (10 x 8). The source format, transparency and one-bit depth change none of this, and a
// real picture never leaves a type icon.
TEST_F(ThumbnailTest, GeometryOfThumbnails) {
    struct Case {
        const char* name;
        QImage picture;
        FREE_IMAGE_FORMAT writer; // FIF_UNKNOWN: written by Qt
        QSize thumbnail;
    };
    QImage alpha = bands(200, 120, QImage::Format_ARGB32);
    QImage smallAlpha = bands(40, 30, QImage::Format_ARGB32);
    // A transparent top row gives the alpha pictures real transparency to be flattened.
    for (QImage* image : {&alpha, &smallAlpha})
        for (int x = 0; x < image->width(); ++x)
            image->setPixel(x, 0, qRgba(0, 0, 0, 0));
    const Case cases[] = {
        {"wide.png", bands(300, 150), FIF_UNKNOWN, {75, 75}},
        {"tall.jpg", bands(150, 300), FIF_UNKNOWN, {75, 75}},
        {"square.bmp", bands(500, 500), FIF_UNKNOWN, {75, 75}},
        {"exact.png", bands(75, 75), FIF_UNKNOWN, {75, 75}},
        {"low.png", bands(100, 60), FIF_UNKNOWN, {75, 60}},
        {"lowexact.png", bands(75, 60), FIF_UNKNOWN, {75, 60}},
        {"narrow.png", bands(60, 100), FIF_UNKNOWN, {60, 75}},
        {"tiny.png", bands(10, 8), FIF_UNKNOWN, {10, 8}},
        {"mono.bmp", bands(50, 50).convertToFormat(QImage::Format_Mono), FIF_UNKNOWN, {50, 50}},
        {"alpha.png", alpha, FIF_UNKNOWN, {75, 75}},
        {"smallalpha.png", smallAlpha, FIF_UNKNOWN, {40, 30}},
        {"wide.gif", bands(200, 100), FIF_GIF, {75, 75}},
        {"small.gif", bands(50, 40), FIF_GIF, {50, 40}},
        {"photo.tif", bands(120, 90), FIF_TIFF, {75, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = media(QString::fromUtf8(c.name));
        ASSERT_TRUE(c.writer == FIF_UNKNOWN ? c.picture.save(path)
                                            : writeWithFreeImage(c.picture, path, c.writer));
        // Starting at None proves MakeThumbnail sets the kind itself.
        PictureKind kind = PictureKind::None;
        const QByteArray bytes = MakeThumbnail(icons, path, kSize, kind);
        EXPECT_EQ(kind, PictureKind::Jpeg);
        // The result must be a complete JPEG stream, from its start marker to its end marker.
        ASSERT_TRUE(bytes.startsWith("\xff\xd8"));
        EXPECT_TRUE(bytes.endsWith("\xff\xd9"));
        const QImage thumbnail = QImage::fromData(bytes, "JPG");
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
        EXPECT_TRUE(iconFiles().isEmpty()) << iconFiles().join(' ').toStdString();
    }
}

TEST_F(ThumbnailTest, WideImageIsCutAroundItsCentre) {
    // Scaled to 150 x 75 the bands are 50 pixels wide; the cut from 38 keeps 12 red, 50 green, 13 blue.
    ASSERT_TRUE(bands(300, 150).save(media("wide.png")));
    PictureKind kind = PictureKind::None;
    const QImage thumbnail = QImage::fromData(MakeThumbnail(icons, media("wide.png"), kSize, kind), "JPG");
    ASSERT_EQ(thumbnail.size(), QSize(75, 75));
    // The kept bands are red 0–11, green 12–61 and blue 62–74. Each sample lies inside one band,
    // away from the blurred edges.
    EXPECT_TRUE(isRed(thumbnail.pixel(4, 37)));
    EXPECT_TRUE(isGreen(thumbnail.pixel(37, 37)));
    EXPECT_TRUE(isBlue(thumbnail.pixel(71, 37)));
}

TEST_F(ThumbnailTest, FilesWithoutThumbnail) {
    // A picture that cannot be read, or whose content is not the format its name says, gets the type icon of
    // its extension; an icon file gets no picture at all.
    test::TestEnvironment::writeFile(media("broken.png"), "this is no picture");
    // A valid JPEG start followed by junk: the type is recognised, but decoding fails.
    test::TestEnvironment::writeFile(media("broken.jpg"),
                                     QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(40, 'x'));
    // PNG content under a .gif name counts as unreadable, not as a picture in another format.
    ASSERT_TRUE(bands(90, 90).save(media("png.gif"), "PNG"));
    for (const char* name : {"broken.png", "broken.jpg", "png.gif"}) {
        SCOPED_TRACE(name);
        // Starting at Jpeg shows the kind is overwritten with TypeIcon.
        PictureKind kind = PictureKind::Jpeg;
        EXPECT_TRUE(MakeThumbnail(icons, media(name), kSize, kind).isEmpty());
        EXPECT_EQ(kind, PictureKind::TypeIcon);
        EXPECT_TRUE(MakeJpegThumbnail(media(name), kSize).isEmpty());
    }
    // One icon per extension, named with the extension in upper case. They are removed next so
    // that the check further down starts from an empty folder.
    EXPECT_EQ(iconFiles(), QStringList({"stamp_2_GIF.png", "stamp_2_JPG.png", "stamp_2_PNG.png"}));
    for (const QString& file : iconFiles())
        QFile::remove(QDir(icons).filePath(file));

    cFileIcon ico;
    ico.AddImage(16, 16, 8);
    ASSERT_TRUE(ico.SaveIcon(media("icon.ico")));
    PictureKind kind = PictureKind::Jpeg;
    EXPECT_TRUE(MakeThumbnail(icons, media("icon.ico"), kSize, kind).isEmpty());
    // An icon file gets neither a thumbnail nor a type icon, and its kind is None.
    EXPECT_EQ(kind, PictureKind::None);
    // The in-memory thumbnail never draws a type icon.
    test::TestEnvironment::writeFile(media("report.doc"), "text");
    test::TestEnvironment::writeFile(media("empty.jpg"), "");
    for (const char* name : {"icon.ico", "report.doc", "empty.jpg", "missing.jpg"})
        EXPECT_TRUE(MakeJpegThumbnail(media(name), kSize).isEmpty()) << name;
    EXPECT_TRUE(iconFiles().isEmpty());
    // A file that does not exist yields nothing and leaves the kind as it came in, here Jpeg.
    kind = PictureKind::Jpeg;
    EXPECT_TRUE(MakeThumbnail(icons, media("missing.jpg"), kSize, kind).isEmpty());
    EXPECT_EQ(kind, PictureKind::Jpeg);
}

TEST_F(ThumbnailTest, UnreadablePictureGoesIntoTheIndexWithItsTypeIcon) {
    // The wizard's content index makes its thumbnails ahead; the detector's change index and the folder fix
    // make each as they write it. Either way the element holds no picture and names the type icon, rather
    // than naming a JPEG it does not carry.
    test::TestEnvironment::writeFile(media("broken.jpg"), "not a picture");
    // A fresh cIndexPictures each round, so nothing made in one round carries into the other.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "made ahead" : "made when written");
        cIndexPictures pictures(icons, kSize);
        if (ahead)
            pictures.MakeAhead({media("broken.jpg")});
        cIndexDocument document(kSourceDetector);
        document.Writer().writeStartElement(QStringLiteral("FILE"));
        pictures.WritePicture(document, media("broken.jpg"), true);
        document.Writer().writeEndElement();
        const QString xml = document.Finish();
        // The FILE element ends up with only the ICONTYPE attribute and no content, and the icon
        // it names is written to the pictures' own folder.
        EXPECT_TRUE(xml.contains(QStringLiteral("<FILE ICONTYPE=\"2\"/>"))) << xml.toStdString();
        EXPECT_TRUE(QFile::exists(pictures.Folder() + "/stamp_2_JPG.png"));
    }
}

// The icon name takes the upper-cased extension, or nothing for "README". jpeg and tiff are not
// image types here, so they get icons whatever their content. An empty .jpg gets one too. Each
// icon is 32 pixels, the theme's size, and the folder is cleared between cases so exactly one file
// is expected each time.
TEST_F(TypeIconTest, OtherFilesLeaveTheirTypeIcon) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* iconFile;
    };
    const Case cases[] = {
        {"report.doc", "text", "stamp_2_DOC.png"}, {"README", "text", "stamp_2_.png"},
        {"movie.jpeg", "xx", "stamp_2_JPEG.png"},  {"scan.TIFF", "xx", "stamp_2_TIFF.png"},
        {"empty.jpg", "", "stamp_2_JPG.png"},      {"paper.pdf", "%PDF", "stamp_2_PDF.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnvironment::writeFile(media(c.name), c.content);
        PictureKind kind = PictureKind::None;
        EXPECT_TRUE(MakeThumbnail(icons, media(c.name), kSize, kind).isEmpty());
        EXPECT_EQ(kind, PictureKind::TypeIcon);
        EXPECT_EQ(iconFiles(), QStringList{c.iconFile});
        const QImage icon(icons + "/" + c.iconFile, "PNG");
        EXPECT_EQ(icon.size(), QSize(32, 32));
        ASSERT_TRUE(ClearIconFolder(icons));
    }
}

TEST_F(TypeIconTest, KnownAndUnknownTypes) {
    // application/pdf has the theme's red square; an unknown type falls back to the shipped page icon.
    EXPECT_EQ(MakeTypeIconPng(" /nowhere/paper.pdf ", icons + "/pdf.png"), PictureKind::TypeIcon);
    const QImage pdf(icons + "/pdf.png", "PNG");
    ASSERT_EQ(pdf.size(), QSize(32, 32));
    // (16,16) lies inside the red square drawn from 8 to 23. (2,2) is transparent ground, which is
    // zero once RGB_MASK drops the alpha.
    EXPECT_EQ(pdf.pixel(16, 16) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
    EXPECT_EQ(pdf.pixel(2, 2) & RGB_MASK, 0u);

    // With no theme icon for the type, the fallback is still 32 pixels, with white at (12,20),
    // grey at (6,20) and a transparent corner.
    EXPECT_EQ(MakeTypeIconPng("/nowhere/data.zzqq", icons + "/unknown.png"), PictureKind::TypeIcon);
    const QImage unknown(icons + "/unknown.png", "PNG");
    ASSERT_EQ(unknown.size(), QSize(32, 32));
    EXPECT_EQ(unknown.pixel(12, 20) & RGB_MASK, qRgb(255, 255, 255) & RGB_MASK);
    EXPECT_EQ(unknown.pixel(6, 20) & RGB_MASK, qRgb(128, 128, 128) & RGB_MASK);
    EXPECT_EQ(unknown.pixel(0, 0) & RGB_MASK, 0u);

    // An existing file at the target is replaced.
    test::TestEnvironment::writeFile(icons + "/old.png", "old");
    MakeTypeIconPng("x.pdf", icons + "/old.png");
    EXPECT_EQ(QImage(icons + "/old.png", "PNG").size(), QSize(32, 32));
}

// ClearIconFolder removes hidden files too, but leaves subfolders alone, and reports success for a
// folder that does not exist. Each IconBuildFolder gets its own subfolder directly under icons.
// Clearing one leaves the other's files alone, and a folder is gone once its object leaves scope.
TEST_F(ThumbnailTest, ClearingAndSeparateBuildFolders) {
    test::TestEnvironment::writeFile(icons + "/stamp_2_DOC.png", "a");
    test::TestEnvironment::writeFile(icons + "/.hidden", "b");
    ASSERT_TRUE(QDir().mkpath(icons + "/keep"));
    EXPECT_TRUE(ClearIconFolder(icons));
    EXPECT_TRUE(QDir(icons).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(icons + "/keep").exists());
    EXPECT_TRUE(ClearIconFolder(icons + "/missing"));

    QString first;
    {
        IconBuildFolder a(icons);
        IconBuildFolder b(icons);
        ASSERT_TRUE(a.isValid() && b.isValid());
        first = a.path();
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(QFileInfo(a.path()).absolutePath(), icons);
        test::TestEnvironment::writeFile(media("report.doc"), "text");
        PictureKind kind = PictureKind::None;
        MakeThumbnail(b.path(), media("report.doc"), kSize, kind);
        ASSERT_TRUE(ClearIconFolder(a.path()));
        EXPECT_TRUE(QFile::exists(b.path() + "/stamp_2_DOC.png"));
    }
    EXPECT_FALSE(QDir(first).exists());
}

// Only pictures wider than 250 are shrunk, to width 250 with the height in proportion: 600 x 301
// gives 250 x 125, and 400 x 100 gives 250 x 62. Tall pictures, ones exactly 250 wide, TIFFs,
// broken files and missing files come back as the source path, and no target file is written for
// them.
TEST_F(ThumbnailTest, ShrinkingKeepsTheFormat) {
    struct Case {
        const char* name;
        QImage picture;
        FREE_IMAGE_FORMAT writer;
        QSize shrunk; // empty: the file itself is returned
        const char* reader;
    };
    const Case cases[] = {
        {"big.jpg", bands(1000, 500), FIF_UNKNOWN, {250, 125}, "JPG"},
        {"big.gif", bands(1000, 500), FIF_GIF, {250, 125}, "GIF"},
        {"odd.bmp", bands(600, 301), FIF_UNKNOWN, {250, 125}, "BMP"},
        {"alpha.png", bands(400, 100, QImage::Format_ARGB32), FIF_UNKNOWN, {250, 62}, "PNG"},
        {"narrow.png", bands(200, 900), FIF_UNKNOWN, {}, nullptr},
        {"exact.png", bands(250, 900), FIF_UNKNOWN, {}, nullptr},
        {"big.tif", bands(1000, 500), FIF_TIFF, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = media(QString::fromUtf8(c.name));
        ASSERT_TRUE(c.writer == FIF_UNKNOWN ? c.picture.save(path)
                                            : writeWithFreeImage(c.picture, path, c.writer));
        const QString target = env.path(QStringLiteral("token_compress_") + c.name);
        const QString result = ShrinkImageFile(path, 250, target);
        if (c.shrunk.isEmpty()) {
            EXPECT_EQ(result, path);
            EXPECT_FALSE(QFile::exists(target));
            continue;
        }
        EXPECT_EQ(result, target);
        EXPECT_EQ(QImage(target, c.reader).size(), c.shrunk);
    }
    test::TestEnvironment::writeFile(media("broken.gif"), "GIF89a broken");
    EXPECT_EQ(ShrinkImageFile(media("broken.gif"), 250, env.path("t.gif")), media("broken.gif"));
    EXPECT_EQ(ShrinkImageFile(media("notes.txt"), 250, env.path("t.txt")), media("notes.txt"));
}

// Vertical cuts the height to the given length and Horizontal the width: 100 x 200 becomes 100 x
// 100, then 40 x 100.
TEST_F(ThumbnailTest, CroppingInPlace) {
    ASSERT_TRUE(bands(100, 200).save(media("tall.jpg")));
    CropToSquare(media("tall.jpg"), CropDirection::Vertical, 100);
    EXPECT_EQ(QImage(media("tall.jpg")).size(), QSize(100, 100));
    CropToSquare(media("tall.jpg"), CropDirection::Horizontal, 40);
    EXPECT_EQ(QImage(media("tall.jpg")).size(), QSize(40, 100));

    // A file that is no JPEG, or a cut larger than the picture, leaves the file as it was.
    test::TestEnvironment::writeFile(media("text.jpg"), "no picture");
    CropToSquare(media("text.jpg"), CropDirection::Horizontal, 10);
    QFile text(media("text.jpg"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "no picture");
    CropToSquare(media("tall.jpg"), CropDirection::Horizontal, 60);
    EXPECT_EQ(QImage(media("tall.jpg")).size(), QSize(40, 100));
}

namespace {

// The thumbnail the old way: the whole picture scaled smoothly to size on its shorter side and cut to a
// square around the centre, or only cut when it is smaller.
QImage reference(const QImage& picture, int size) {
    QImage scaled = picture;
    // Only a picture at least size on both sides is scaled; a smaller one is only cut. For 1000 x
    // 60 nothing is scaled, the cut is 75 x 60, and it starts at nearbyint(462.5), which is 462
    // under the default round-to-even mode.
    if (picture.width() >= size && picture.height() >= size)
        scaled = picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int w = std::min(size, scaled.width());
    const int h = std::min(size, scaled.height());
    return scaled.copy(int(std::nearbyint((scaled.width() - w) / 2.0)),
                       int(std::nearbyint((scaled.height() - h) / 2.0)), w, h);
}

} // namespace

TEST_F(ThumbnailTest, JpegsDecodedScaledDownKeepGeometryAndLook) {
    // Large JPEGs are decoded at 1/8, 1/4 or 1/2 of their size; long thin ones and small ones less or not
    // at all, as the shorter side must not fall below the thumbnail's.
    const struct {
        QSize picture;
        QSize thumbnail;
    } cases[] = {
        {{4000, 3000}, {75, 75}}, {{3000, 4000}, {75, 75}}, {{601, 451}, {75, 75}}, {{2000, 240}, {75, 75}},
        {{160, 1300}, {75, 75}},  {{1000, 60}, {75, 60}},   {{300, 75}, {75, 75}},  {{74, 900}, {74, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.picture.width()).arg(c.picture.height()).toStdString());
        const QImage picture = test::ThumbnailScene(c.picture.width(), c.picture.height());
        ASSERT_TRUE(picture.save(media("scene.jpg"), "JPG", 95));
        PictureKind kind = PictureKind::None;
        const QByteArray bytes = MakeThumbnail(icons, media("scene.jpg"), kSize, kind);
        EXPECT_EQ(kind, PictureKind::Jpeg);
        const QImage thumbnail = QImage::fromData(bytes, "JPG");
        ASSERT_EQ(thumbnail.size(), c.thumbnail);
        // A mean channel gap under 6 allows for differences in decoding and scaling, yet still
        // catches a shifted or stretched scene.
        EXPECT_LT(test::difference(thumbnail, reference(picture, kSize)).Mean, 6.0);
        // The in-memory thumbnail must be byte for byte the one MakeThumbnail returns.
        EXPECT_EQ(MakeJpegThumbnail(media("scene.jpg"), kSize), bytes);
        EXPECT_TRUE(iconFiles().isEmpty()) << iconFiles().join(' ').toStdString();
    }
}

TEST_F(ThumbnailTest, LargeJpegIsCutAroundItsCentre) {
    // Scaled to 100 x 75 the bands are 33 pixels wide; the cut from 12 keeps 21 red, 33 green, 21 blue.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The band widths 1334, 1333 and 1333 add up to the full 4000.
    painter.fillRect(0, 0, 1334, 3000, QColor(255, 0, 0));
    painter.fillRect(1334, 0, 1333, 3000, QColor(0, 255, 0));
    painter.fillRect(2667, 0, 1333, 3000, QColor(0, 0, 255));
    // Painting is ended before the picture is saved.
    painter.end();
    ASSERT_TRUE(picture.save(media("bands.jpg"), "JPG", 95));
    const QImage thumbnail = QImage::fromData(MakeJpegThumbnail(media("bands.jpg"), kSize), "JPG");
    ASSERT_EQ(thumbnail.size(), QSize(75, 75));
    EXPECT_TRUE(isRed(thumbnail.pixel(4, 37)));
    EXPECT_TRUE(isGreen(thumbnail.pixel(37, 37)));
    // The blue band runs from 54 to 74 here, so 70 lies inside it.
    EXPECT_TRUE(isBlue(thumbnail.pixel(70, 37)));
}

// The 24 pictures are handed over ahead, and the object is destroyed without writing any of them.
// Its build folder must vanish, leaving the icon folder empty.
TEST_F(ThumbnailTest, PicturesStartedAheadButNeverWrittenGoWithTheBuild) {
    QStringList paths;
    for (int i = 0; i < 24; ++i) {
        paths << media(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(test::ThumbnailScene(900, 600).save(paths.back(), "JPG"));
    }
    QString folder;
    {
        cIndexPictures pictures(icons, kSize);
        ASSERT_TRUE(pictures.isValid());
        folder = pictures.Folder();
        pictures.MakeAhead(paths);
    }
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(QDir(icons).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
