#include "TokenImage.h"

#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TokenImageFetch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

QByteArray pngBytes(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct TokenFetchTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(gateway.listen()); }
    TestGateway gateway;
    QNetworkAccessManager network;
    TokenImageFetch fetch{network};
};

TEST_F(TokenFetchTest, AnImageArrivesOverHttp) {
    gateway.onPage("/pic.png", GatewayReply::answer(200, pngBytes(8), "image/png"));
    const auto result = fetch.fetch(QUrl(gateway.url("/pic.png")));
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_EQ(result.Image.width(), 8);
}

TEST_F(TokenFetchTest, OtherSchemesAreNotFetched) {
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "nothing"}) {
        const auto result = fetch.fetch(QUrl(QString::fromLatin1(address)));
        EXPECT_TRUE(result.Image.isNull()) << address;
        EXPECT_FALSE(result.Error.isEmpty()) << address;
    }
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(TokenFetchTest, AnImageOverTheSizeLimitIsDropped) {
    gateway.onPage("/big.png", GatewayReply::answer(200, pngBytes(64), "image/png"));
    fetch.setMaxBytes(100);
    const auto result = fetch.fetch(QUrl(gateway.url("/big.png")));
    EXPECT_TRUE(result.Image.isNull());
    EXPECT_TRUE(result.Error.contains("larger")) << result.Error.toStdString();
}

TEST_F(TokenFetchTest, AnAnswerThatNeverComesEndsAtTheDeadline) {
    gateway.onPage("/slow.png", GatewayReply::noReply());
    fetch.setDeadline(std::chrono::milliseconds(300));
    const auto result = fetch.fetch(QUrl(gateway.url("/slow.png")));
    EXPECT_TRUE(result.Image.isNull());
    EXPECT_TRUE(result.Error.contains("in time")) << result.Error.toStdString();
}

TEST_F(TokenFetchTest, TextThatIsNotAnImageIsRefused) {
    gateway.onPage("/page.png", GatewayReply::answer(200, "<html></html>", "text/html"));
    EXPECT_TRUE(fetch.fetch(QUrl(gateway.url("/page.png"))).Image.isNull());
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

TEST(TokenImageTest, OnlyFilesThatLoadAsImagesCount) {
    QTemporaryDir dir;
    TestEnvironment::writeFile(dir.filePath("fake.jpg"), "text");
    TestEnvironment::writeFile(dir.filePath("real.bin"), pngBytes(4));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("fake.jpg")));
    EXPECT_TRUE(IsLoadableImage(dir.filePath("real.bin")));
    EXPECT_FALSE(IsLoadableImage(dir.filePath("missing.png")));
    EXPECT_FALSE(IsLoadableImage(dir.path()));
}

} // namespace
} // namespace brv::test
