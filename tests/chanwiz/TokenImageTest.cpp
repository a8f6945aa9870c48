#include "TokenImage.h"

#include "IndexFixture.h"
#include "OpenWatch.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "WebResources.h"
#include "pages/WebFetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

TEST(WebResourcesTest, EachFileOfTheWindowsIsFetchedOnceInTheBackground) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    gateway.onPage("/css/invitation.css", GatewayReply::answer(200, "h1 { color: red; }", "text/css"),
                   TestGateway::Always);
    WebResources web;
    const QUrl address(gateway.url("/css/invitation.css"));
    QSignalSpy arrived(&web, &WebResources::arrived);
    EXPECT_TRUE(web.get(address).isEmpty());
    EXPECT_TRUE(web.get(address).isEmpty());
    ASSERT_TRUE(arrived.wait(10000));
    EXPECT_EQ(arrived.first().first().toUrl(), address);
    EXPECT_EQ(web.get(address), "h1 { color: red; }");
    EXPECT_EQ(gateway.requests().size(), 1);
}

// A page naming many large pictures: the files kept together stay within the bound, and one that would go
// past it is not fetched at all.
TEST(WebResourcesTest, TheFilesTogetherStayWithinABound) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    const QByteArray large(WebFetch::MaxBytes, 'x');
    const int count = int(WebResources::MaxTotalBytes / WebFetch::MaxBytes) + 3;
    for (int i = 0; i < count; ++i)
        gateway.onPage(QStringLiteral("/p%1.png").arg(i).toUtf8(),
                       GatewayReply::answer(200, large, "image/png"), TestGateway::Always);
    WebResources web;
    QSignalSpy arrived(&web, &WebResources::arrived);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(web.get(QUrl(gateway.url(QStringLiteral("/p%1.png").arg(i)))).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == count - 3; }, 30000)) << arrived.size();
    QTest::qWait(500);
    EXPECT_EQ(arrived.size(), count - 3);
    EXPECT_EQ(gateway.requests().size(), count - 2) << "only the file that fitted in part was also asked for";
    qint64 kept = 0;
    for (const QList<QVariant>& file : arrived)
        kept += web.get(file.first().toUrl()).size();
    EXPECT_EQ(kept, (count - 3) * WebFetch::MaxBytes);
    EXPECT_LE(kept, WebResources::MaxTotalBytes);
}

TEST(TokenImageTest, TypedAddressesGetAScheme) {
    EXPECT_EQ(TokenUrlFromTyped(" pics.test/pic.jpg "), "http://pics.test/pic.jpg");
    EXPECT_EQ(TokenUrlFromTyped("HTTP://pics.test/a.jpg"), "HTTP://pics.test/a.jpg");
    EXPECT_EQ(TokenUrlFromTyped("https://pics.test/a.jpg"), "https://pics.test/a.jpg");
    EXPECT_EQ(TokenUrlFromTyped("  "), "");
}

TEST(TokenImageTest, AnImageNameIsTakenFromTheFolderAndOtherFilesGetTheirTypeIcon) {
    QTemporaryDir misc;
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
    EXPECT_EQ(ReadTokenPicture(picture).size(), QSize(6, 4));
    TestEnvironment::writeFile(dir.filePath("notes.png"), "text");
    for (const QString& path :
         {dir.filePath("notes.png"), dir.filePath("missing.png"), dir.path(), QString()})
        EXPECT_TRUE(ReadTokenPicture(path).isNull()) << path.toStdString();
    // Devices, FIFOs, file: addresses and relative names are not opened at all.
    const LocalBaits baits(dir.filePath("baits"));
    const OpenWatch watch(baits.paths());
    QStringList names = baits.names();
    names << QFileInfo(baits.paths().at(2)).fileName();
    for (const QString& name : names)
        EXPECT_TRUE(ReadTokenPicture(name).isNull()) << name.toStdString();
    EXPECT_TRUE(watch.tried().isEmpty()) << watch.tried().join(", ").toStdString();
}

} // namespace
} // namespace brv::test
