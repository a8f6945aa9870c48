/*
 * Tests WebFetch against a local TestGateway that serves a scripted reply for each path. A test
 * registers replies with onPage, and outcome starts a get, waits up to ten seconds for either the
 * fetched or the failed signal, and folds the result into one string.
 */
#include "WebFetch.h"

#include "TestGateway.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

class WebFetchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gateway.listen()); }

    // What the fetch of the page ended with: its text, or "failed: " and the reason.
    QString outcome(const QByteArray& path) {
        // The spies exist before get is called, so a signal emitted from inside get is still
        // recorded.
        QSignalSpy fetched(&fetch, &WebFetch::fetched);
        QSignalSpy failed(&fetch, &WebFetch::failed);
        EXPECT_TRUE(fetch.get(QUrl(gateway.url(QString::fromLatin1(path)))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fetched.isEmpty() || !failed.isEmpty(); }, 10000));
        EXPECT_FALSE(fetch.isRunning());
        // A failure wins over any fetched text; on a timeout both spies stay empty and the result
        // is an empty string.
        if (!failed.isEmpty())
            return QStringLiteral("failed: ") + failed.first().first().toString();
        return fetched.isEmpty() ? QString() : QString::fromUtf8(fetched.first().first().toByteArray());
    }

    TestGateway gateway;
    WebFetch fetch;
};

} // namespace

TEST_F(WebFetchTest, APageArrivesWhole) {
    gateway.onPage("/css/site.css", GatewayReply::answer(200, "h2 { color: green; }", "text/css"));
    EXPECT_EQ(outcome("/css/site.css"), "h2 { color: green; }");
}

TEST_F(WebFetchTest, OnlyWebAddressesAreFetched) {
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.css", "javascript:alert(1)", ""})
        EXPECT_FALSE(fetch.get(QUrl(QString::fromLatin1(address)))) << address;
    EXPECT_FALSE(fetch.isRunning());
}

TEST_F(WebFetchTest, ATooLargeAMissingOrASlowPageFails) {
    fetch.setMaxBytes(1000);
    gateway.onPage("/big.css", GatewayReply::answer(200, QByteArray(5000, 'a'), "text/css"));
    EXPECT_TRUE(outcome("/big.css").startsWith("failed: The page is larger than 1000 bytes."));
    gateway.onPage("/gone.css", GatewayReply::httpError(404));
    EXPECT_TRUE(outcome("/gone.css").startsWith("failed: "));
    fetch.setDeadline(std::chrono::milliseconds(300));
    // noReply leaves the request open, so only the 300 ms deadline can end it.
    gateway.onPage("/slow.css", GatewayReply::noReply());
    EXPECT_EQ(outcome("/slow.css"), "failed: The page did not arrive in time.");
}
