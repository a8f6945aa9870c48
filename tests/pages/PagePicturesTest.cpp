// The pictures of a page: read in the page helper at the size of their places, or their own where smaller,
// within the page's allowance; a picture the page gives no size has its size read first; only the pictures
// of the page shown are kept.
#include "pages/PagePictures.h"

#include "FakeWebFiles.h"
#include "IndexFixture.h"
#include "pages/PageTrialChild.h"
#include "pages/WebDocument.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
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

// Lets events run until that many pictures have arrived. Unlike QTest::qWaitFor it never sleeps, so a large
// picture comes through the helper's pipe as fast as the window would take it.
bool arrivedAll(QSignalSpy& arrived, qsizetype count) {
    while (arrived.size() < count) {
        if (!arrived.wait(60000))
            return false;
    }
    return true;
}

// Waits until the helper has read every picture it could.
bool settled(PageTrialChild& helper) {
    return QTest::qWaitFor([&] { return !helper.reading(); }, 60000);
}

// How much of the page's allowance the pictures shown hold.
qint64 pixelsKept(const PagePictures& pictures, const QList<PageRebuilder::Picture>& page) {
    qint64 pixels = 0;
    for (const PageRebuilder::Picture& picture : page) {
        const QPixmap kept = pictures.picture(QUrl(picture.address));
        pixels += qint64(kept.width()) * kept.height();
    }
    return pixels;
}

// Each picture is kept at the size of its place, or at its own where that is smaller: a page of one-pixel
// pictures in the largest places holds a few pixels, and pictures far larger than their places all show.
TEST(PagePicturesTest, EachPictureIsKeptAtItsPlaceOrAtItsOwnSizeWhereThatIsSmaller) {
    struct Kind {
        QSize own;
        QSize place;
        QSize kept;
        int count;
    };
    const QList<Kind> kinds{{QSize(3000, 1500), QSize(300, 150), QSize(300, 150), 10},
                            {QSize(1, 1), QSize(2000, 2000), QSize(1, 1), 100},
                            {QSize(100, 400), QSize(200, 200), QSize(100, 200), 1}};
    QHash<QString, QByteArray> files;
    QList<PageRebuilder::Picture> page;
    QList<QSize> kept;
    for (const Kind& kind : kinds) {
        const QByteArray file = Picture(kind.own.width(), kind.own.height(), "PNG");
        for (int i = 0; i < kind.count; ++i) {
            files.insert(address(int(page.size())), file);
            page.append({address(int(page.size())), kind.place, true});
            kept.append(kind.kept);
        }
    }
    FakeWebFiles web([&](const QUrl& url) { return files.value(url.toString()); });
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy arrived(&pictures, &PagePictures::arrived);
    pictures.show(page);
    ASSERT_TRUE(arrivedAll(arrived, page.size())) << arrived.size();
    for (qsizetype i = 0; i < page.size(); ++i)
        EXPECT_EQ(pictures.picture(QUrl(page[i].address)).size(), kept[i]) << i;
    EXPECT_EQ(pictures.sizes().value(address(0)), QSize(3000, 1500));
    EXPECT_EQ(pixelsKept(pictures, page), 10 * 300 * 150 + 100 + 100 * 200);
}

// Whether every picture of the page shows, kept in the proportion that brings all of them, at their places,
// within the allowance.
void expectKeptInProportion(const PagePictures& pictures, const QList<PageRebuilder::Picture>& page) {
    qint64 places = 0;
    for (const PageRebuilder::Picture& picture : page)
        places += qint64(picture.size.width()) * picture.size.height();
    EXPECT_LE(pixelsKept(pictures, page), WebDocument::MaxPicturePixels);
    const double proportion = std::sqrt(double(WebDocument::MaxPicturePixels) / double(places));
    for (const PageRebuilder::Picture& picture : page) {
        const QSize kept = pictures.picture(QUrl(picture.address)).size();
        EXPECT_GE(kept.width(), int(0.98 * proportion * picture.size.width())) << kept.width();
        EXPECT_GE(kept.height(), int(0.98 * proportion * picture.size.height())) << kept.height();
        EXPECT_LT(kept.width(), picture.size.width());
    }
}

// The pictures of one page together are kept within its allowance: where they would hold more at their
// places, each is kept smaller in the same proportion, so every one shows, painted into its place. A new page
// keeps only what it shows, and has its own allowance.
TEST(PagePicturesTest, ThePicturesOfAPageAreKeptWithinItsAllowance) {
    struct Gallery {
        const char* what;
        QSize own;
        const char* format;
        QSize place;
        int count;
    };
    const QSize largest(WebDocument::MaxPictureSide, WebDocument::MaxPictureSide);
    // The last is followed by another page.
    const QList<Gallery> galleries{
        {"100 photos in places of 800 x 600", QSize(1600, 1200), "JPG", QSize(800, 600), 100},
        {"the largest places", largest, "PNG", largest, 10}};
    const QByteArray small = Picture(64, 64, "PNG");
    for (const Gallery& gallery : galleries) {
        SCOPED_TRACE(gallery.what);
        const QByteArray photo = Picture(gallery.own.width(), gallery.own.height(), gallery.format);
        FakeWebFiles web([&](const QUrl& url) { return url.path().startsWith("/p") ? photo : small; });
        PageTrialChild helper;
        PagePictures pictures(&web, helper);
        QSignalSpy arrived(&pictures, &PagePictures::arrived);
        const QList<PageRebuilder::Picture> page = placed(gallery.count, gallery.place);
        pictures.show(page);
        ASSERT_TRUE(arrivedAll(arrived, page.size())) << arrived.size();
        ASSERT_TRUE(settled(helper));
        expectKeptInProportion(pictures, page);
        if (gallery.place != largest)
            continue;

        // The next page: what it no longer shows is let go, what it shows again stays, and it reads its own.
        const QString icon = QStringLiteral("http://127.0.0.1/icon.png");
        QList<PageRebuilder::Picture> next = placed(1, largest);
        next.append({icon, QSize(64, 64), true});
        const qint64 kept = pictures.picture(QUrl(address(0))).cacheKey();
        arrived.clear();
        pictures.show(next);
        ASSERT_TRUE(arrived.wait(30000));
        ASSERT_TRUE(settled(helper));
        EXPECT_EQ(pictures.picture(QUrl(icon)).size(), QSize(64, 64));
        EXPECT_EQ(pictures.picture(QUrl(address(0))).cacheKey(), kept) << "kept, not read again";
        for (qsizetype i = 1; i < page.size(); ++i)
            EXPECT_TRUE(pictures.picture(QUrl(address(int(i)))).isNull()) << i;
    }
}

// A file is needed until its picture has been read, or a page no longer shows it: the web files hear so, and
// may let it go.
TEST(PagePicturesTest, AFileIsNeededUntilItsPictureIsRead) {
    FakeWebFiles web;
    const QUrl first(address(0));
    const QUrl second(address(1));
    web.hold(first, Picture(40, 30, "PNG"));
    web.hold(second, Picture(40, 30, "PNG"));
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy arrived(&pictures, &PagePictures::arrived);
    pictures.show({{first.toString(), QSize(40, 30), true}, {second.toString(), QSize(40, 30), true}});
    EXPECT_EQ(web.wanted(&pictures), (QSet<QUrl>{first, second}));
    web.come(first);
    ASSERT_TRUE(arrived.wait(30000));
    ASSERT_TRUE(settled(helper));
    EXPECT_EQ(web.wanted(&pictures), QSet<QUrl>{second});
    pictures.show({});
    EXPECT_TRUE(web.wanted(&pictures).isEmpty());
}

// A picture whose place changes, as a view's width changes that of a picture without a size, shows what it
// showed in its new place until it has been read again for it.
TEST(PagePicturesTest, APictureWhosePlaceChangedShowsUntilItIsReadAgain) {
    const QByteArray photo = Picture(1600, 1200, "JPG");
    FakeWebFiles web([&](const QUrl&) { return photo; });
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy arrived(&pictures, &PagePictures::arrived);
    pictures.show(placed(1, QSize(400, 300)));
    ASSERT_TRUE(arrived.wait(30000));
    ASSERT_TRUE(settled(helper));
    pictures.show(placed(1, QSize(800, 600)));
    EXPECT_EQ(pictures.picture(QUrl(address(0))).size(), QSize(400, 300)) << "as it was";
    ASSERT_TRUE(arrived.wait(30000));
    EXPECT_EQ(pictures.picture(QUrl(address(0))).size(), QSize(800, 600));
}

// A picture smaller than its place is painted to fill it; one whose file did not come shows its place empty.
TEST(PagePicturesTest, APictureFillsItsPlaceAndOneGivenUpLeavesItEmpty) {
    FakeWebFiles web;
    const QUrl dot(address(0));
    const QUrl lost(address(1));
    web.hold(dot, Picture(1, 1, "PNG"));
    web.hold(lost, Picture(40, 40, "PNG"));
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QSignalSpy arrived(&pictures, &PagePictures::arrived);
    pictures.show({{dot.toString(), QSize(40, 40), true}, {lost.toString(), QSize(40, 40), true}});
    web.fail(lost);
    web.come(dot);
    ASSERT_TRUE(arrived.wait(30000));
    ASSERT_TRUE(settled(helper));
    EXPECT_EQ(pictures.picture(dot).size(), QSize(1, 1));
    EXPECT_TRUE(pictures.picture(lost).isNull());

    WebDocument document;
    document.setPictures(&pictures);
    document.setDocumentMargin(0);
    document.setHtml(
        QStringLiteral("<p><img src=\"%1\" width=40 height=40><img src=\"%2\" width=40 height=40></p>")
            .arg(dot.toString(), lost.toString()));
    QImage page(120, 60, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        document.drawContents(&painter);
    }
    int filled = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            filled += page.pixelColor(x, y) == QColor(Qt::darkCyan) ? 1 : 0;
    EXPECT_EQ(filled, 40 * 40);
    EXPECT_EQ(page.pixelColor(60, 20), QColor(Qt::white)) << "the place of the picture given up";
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
    pictures.setLearnedTogether(3000);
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
