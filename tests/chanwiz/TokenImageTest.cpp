/*
 * Checks the helpers for a channel's representative image. TokenUrlFromTyped turns typed text into
 * an address, and PrepareTokenImage picks the image file for a chosen name. IsLoadableImage
 * accepts a file only when its content is a picture in the format its name says. ReadTokenPicture
 * reads a picture only from a regular file given by its whole path.
 */
#include "TokenImage.h"

#include "IndexFixture.h"
#include "OpenWatch.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

TEST(TokenImageTest, TypedAddressesGetAScheme) {
    // Input is trimmed; a scheme of any case is kept, http is added when missing, and blank input
    // gives an empty string.
    EXPECT_EQ(TokenUrlFromTyped(" pics.test/pic.jpg "), "http://pics.test/pic.jpg");
    EXPECT_EQ(TokenUrlFromTyped("HTTP://pics.test/a.jpg"), "HTTP://pics.test/a.jpg");
    EXPECT_EQ(TokenUrlFromTyped("https://pics.test/a.jpg"), "https://pics.test/a.jpg");
    EXPECT_EQ(TokenUrlFromTyped("  "), "");
}

TEST(TokenImageTest, AnImageNameIsTakenFromTheFolderAndOtherFilesGetTheirTypeIcon) {
    QTemporaryDir misc;
    // A bare image name is joined to the folder and a full path is kept. Any other file gets a
    // type icon written as token.png into the misc folder.
    EXPECT_EQ(PrepareTokenImage("a.JPG", "/media/trip", misc.path()), "/media/trip/a.JPG");
    EXPECT_EQ(PrepareTokenImage("/other/b.png", "/media/trip", misc.path()), "/other/b.png");
    const QString icon = PrepareTokenImage("report.doc", "/media/trip", misc.path());
    EXPECT_EQ(icon, QDir(misc.path()).filePath("token.png"));
    EXPECT_TRUE(IsLoadableImage(icon));
}

TEST(TokenImageTest, OnlyPicturesOfTheFormatTheirNameSaysCount) {
    QTemporaryDir dir;
    TestEnvironment::writeFile(dir.filePath("fake.jpg"), "text");
    TestEnvironment::writeFile(dir.filePath("real.png"), Picture(4, 4, "PNG"));
    TestEnvironment::writeFile(dir.filePath("real.bin"), Picture(4, 4, "PNG"));
    // Valid PNG bytes under a ".jpg" name or a ".bin" name are refused, as are text, a missing
    // file and a folder.
    TestEnvironment::writeFile(dir.filePath("named.jpg"), Picture(4, 4, "PNG"));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("fake.jpg")));
    EXPECT_TRUE(IsLoadableImage(dir.filePath("real.png")));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("real.bin")));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("named.jpg")));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("missing.png")));
    EXPECT_FALSE(IsLoadableImage(dir.path()));
}

TEST(TokenImageTest, ThePictureShownIsReadOnlyFromARegularFileNamedByItsWholePath) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("quay.png");
    TestEnvironment::writeFile(picture, Picture(6, 4, "PNG"));
    // The picture keeps its own 6 by 4 size.
    EXPECT_EQ(ReadTokenPicture(picture).size(), QSize(6, 4));
    TestEnvironment::writeFile(dir.filePath("notes.png"), "text");
    for (const QString& path :
         {dir.filePath("notes.png"), dir.filePath("missing.png"), dir.path(), QString()})
        EXPECT_TRUE(ReadTokenPicture(path).isNull()) << path.toStdString();
    // Devices, FIFOs, file: addresses and relative names are not opened at all.
    const LocalBaits baits(dir.filePath("baits"));
    const OpenWatch watch(baits.paths());
    QStringList names = baits.names();
    // Adds the bare name of the third bait path, a relative name that must not be resolved.
    names << QFileInfo(baits.paths().at(2)).fileName();
    for (const QString& name : names)
        EXPECT_TRUE(ReadTokenPicture(name).isNull()) << name.toStdString();
    // The test expects the watch to have recorded no attempt to open any bait path.
    EXPECT_TRUE(watch.tried().isEmpty()) << watch.tried().join(", ").toStdString();
}

} // namespace
} // namespace brv::test
