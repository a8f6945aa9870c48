// The pictures of a page: read in the page helper at the size of their places, within the page's allowance;
// a picture the page gives no size has its size read first; only the pictures of the page shown are kept.
#include "pages/PagePictures.h"

#include "FakeWebFiles.h"
#include "IndexFixture.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

QString address(int i) {
    return QStringLiteral("http://127.0.0.1/p%1.png").arg(i);
}

QList<PageRebuilder::Picture> placed(int count, QSize place, int from = 0) {
    QList<PageRebuilder::Picture> pictures;
    for (int i = from; i < from + count; ++i)
        pictures.append({address(i), place, true});
    return pictures;
}

// Waits until the helper has read every picture it could.
bool settled(PageTrialChild& helper) {
    return QTest::qWaitFor([&] { return !helper.reading(); }, 60000);
}

// The pictures of one page together are read within the allowance, each at the size of its place; a new
// page keeps only what it shows, and has its own allowance.
TEST(PagePicturesTest, OnlyThePicturesOfThePageShownAreKeptAtTheirPlacesWithinItsAllowance) {
    const QByteArray large = Picture(3000, 1500, "PNG");
    const QByteArray small = Picture(64, 64, "PNG");
    FakeWebFiles web([&](const QUrl& url) { return url.path().startsWith("/p") ? large : small; });
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy arrived(&pictures, &PagePictures::arrived);
    pictures.show(placed(10, QSize(300, 150)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() >= 7; }, 60000));
    ASSERT_TRUE(settled(helper));
    const qsizetype fit = WebDocument::MaxPicturePixels / (3000 * 1500);
    int shown = 0;
    for (int i = 0; i < 10; ++i) {
        const QPixmap picture = pictures.picture(QUrl(address(i)));
        if (!picture.isNull()) {
            ++shown;
            EXPECT_EQ(picture.size(), QSize(300, 150));
        }
    }
    EXPECT_EQ(shown, fit);
    EXPECT_EQ(pictures.sizes().value(address(0)), QSize(3000, 1500));

    // The next page: what it no longer shows is let go, what it shows again stays, and it reads its own.
    const QString icon = QStringLiteral("http://127.0.0.1/icon.png");
    QList<PageRebuilder::Picture> next = placed(1, QSize(300, 150));
    next.append({icon, QSize(64, 64), true});
    const qint64 kept = pictures.picture(QUrl(address(0))).cacheKey();
    arrived.clear();
    pictures.show(next);
    ASSERT_TRUE(arrived.wait(30000));
    ASSERT_TRUE(settled(helper));
    EXPECT_EQ(pictures.picture(QUrl(icon)).size(), QSize(64, 64));
    EXPECT_EQ(pictures.picture(QUrl(address(0))).cacheKey(), kept) << "kept, not read again";
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(pictures.picture(QUrl(address(i))).isNull()) << i;
}

// A picture whose place waits for its size has its header read as soon as its file comes; pictures whose
// files come together are told together, and one that does not come, or is no picture, has no size to tell.
TEST(PagePicturesTest, SizesArePutTogetherFromThePicturesHeaders) {
    FakeWebFiles web;
    const QUrl first(address(1));
    const QUrl second(address(2));
    const QUrl lost(address(3));
    web.hold(first, Picture(40, 30, "PNG"));
    web.hold(second, Picture(8, 16, "JPG"));
    web.hold(lost, {});
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy learned(&pictures, &PagePictures::learned);
    QList<PageRebuilder::Picture> waiting;
    for (const QUrl& url : {first, second, lost})
        waiting.append({url.toString(), QSize(), false});
    waiting.append({QStringLiteral("file:///etc/passwd"), QSize(), false});
    pictures.learn(waiting);
    EXPECT_FALSE(pictures.knows(waiting));
    EXPECT_EQ(pictures.sizes().value("file:///etc/passwd", QSize(-5, -5)), QSize()) << "nothing to learn";
    web.come(first);
    web.come(second);
    ASSERT_TRUE(learned.wait(10000));
    EXPECT_EQ(learned.size(), 1) << "together";
    EXPECT_EQ(pictures.sizes().value(first.toString()), QSize(40, 30));
    EXPECT_EQ(pictures.sizes().value(second.toString()), QSize(8, 16));
    EXPECT_FALSE(pictures.knows(waiting));
    web.fail(lost);
    EXPECT_EQ(learned.size(), 2);
    EXPECT_TRUE(pictures.knows(waiting));
    EXPECT_EQ(pictures.sizes().value(lost.toString(), QSize(-5, -5)), QSize());
}

} // namespace
} // namespace brv::test
