// Small files of the web fetched for the windows: only http and https, within a size and a deadline, never
// holding the window up.
#include "pages/WebFetch.h"

#include "IndexFixture.h"
#include "TestGateway.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

struct WebFetchTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(gateway.listen()); }
    // The answer of one fetch; it always comes later, also for a refused address.
    WebFetch::Result fetch(const QUrl& url) {
        QSignalSpy finished(&fetcher, &WebFetch::finished);
        fetcher.start(url);
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_TRUE(finished.wait(10000));
        return finished.isEmpty() ? WebFetch::Result{} : finished.first().first().value<WebFetch::Result>();
    }
    TestGateway gateway;
    QNetworkAccessManager network;
    WebFetch fetcher{network};
};

TEST_F(WebFetchTest, AFileArrivesOverHttp) {
    gateway.onPage("/pic.png", GatewayReply::answer(200, Picture(8, 8, "PNG"), "image/png"));
    const auto result = fetch(QUrl(gateway.url("/pic.png")));
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_EQ(QImage::fromData(result.Bytes).width(), 8);
    EXPECT_EQ(result.Address, QUrl(gateway.url("/pic.png")));
}

TEST_F(WebFetchTest, OtherSchemesAreNotFetched) {
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "nothing"}) {
        const auto result = fetch(QUrl(QString::fromLatin1(address)));
        EXPECT_TRUE(result.Bytes.isEmpty()) << address;
        EXPECT_FALSE(result.Error.isEmpty()) << address;
    }
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(WebFetchTest, AFileOverTheSizeLimitIsDropped) {
    gateway.onPage("/big.png", GatewayReply::answer(200, Picture(64, 64, "PNG"), "image/png"));
    fetcher.setMaxBytes(100);
    const auto result = fetch(QUrl(gateway.url("/big.png")));
    EXPECT_TRUE(result.Bytes.isEmpty());
    EXPECT_TRUE(result.Error.contains("larger")) << result.Error.toStdString();
}

TEST_F(WebFetchTest, AnAnswerThatNeverComesEndsAtTheDeadline) {
    gateway.onPage("/slow.png", GatewayReply::noReply());
    fetcher.setDeadline(std::chrono::milliseconds(300));
    const auto result = fetch(QUrl(gateway.url("/slow.png")));
    EXPECT_TRUE(result.Bytes.isEmpty());
    EXPECT_TRUE(result.Error.contains("in time")) << result.Error.toStdString();
}

TEST_F(WebFetchTest, AnHttpErrorIsNoFile) {
    gateway.onPage("/gone.css", GatewayReply::httpError(404));
    const auto result = fetch(QUrl(gateway.url("/gone.css")));
    EXPECT_TRUE(result.Bytes.isEmpty());
    EXPECT_FALSE(result.Error.isEmpty());
}

// A file that comes a byte at a time is told as its bytes come, and a limit raised on its way holds from
// then on: what first had room for a few bytes brings the whole file.
TEST_F(WebFetchTest, BytesAreToldAsTheyComeUnderALimitThatMayGrow) {
    const QByteArray body = "twenty bytes, slowly";
    gateway.onPage("/slow.txt", GatewayReply::trickle(body, "text/plain", 50));
    fetcher.setMaxBytes(body.size() / 2);
    QList<qint64> told;
    QObject::connect(&fetcher, &WebFetch::progressed, &fetcher, [&] {
        told.append(fetcher.received());
        fetcher.setMaxBytes(body.size());
    });
    const auto result = fetch(QUrl(gateway.url("/slow.txt")));
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_EQ(result.Bytes, body);
    ASSERT_GT(told.size(), 1);
    EXPECT_TRUE(std::is_sorted(told.cbegin(), told.cend()));
    EXPECT_LT(told.first(), body.size());
}

} // namespace
} // namespace brv::test
