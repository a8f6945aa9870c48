/*
 * Checks that UrlOpener::open hands only http or https addresses with a host to the handler,
 * matching the scheme without regard to case. Other schemes, bare paths and an empty http address
 * return false and never reach the handler.
 */
#include "UrlOpener.h"

#include <gtest/gtest.h>

using namespace brv;

TEST(UrlOpener, OpensOnlyWebAddresses) {
    QList<QUrl> opened;
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://example.test/brv/page.asp?x=1", true},
        {"HTTPS://example.test/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(UrlOpener::open(QUrl(QString::fromLatin1(c.address))), c.opens);
    }
    EXPECT_EQ(opened.size(), 2);
    UrlOpener::setHandler({});
}
