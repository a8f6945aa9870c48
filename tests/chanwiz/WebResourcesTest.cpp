// The wizard's files from the web: each fetched once, a few at a time, within one total for all of them; and
// the pictures of a page that names more of them than are fetched at a time.
#include "WebResources.h"

#include "IndexFixture.h"
#include "TestGateway.h"
#include "pages/PagePictures.h"
#include "pages/PageTrialChild.h"
#include "pages/WebFetch.h"

#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace brv::test {
namespace {

using namespace std::chrono_literals;

QByteArray path(int i) {
    return QByteArrayLiteral("/p") + QByteArray::number(i) + QByteArrayLiteral(".png");
}

QUrl address(const TestGateway& gateway, int i) {
    return QUrl(gateway.url(QString::fromLatin1(path(i))));
}

// The paths asked for, each as often as it was.
QList<QByteArray> asked(const TestGateway& gateway) {
    QList<QByteArray> paths;
    for (const RecordedRequest& request : gateway.requests())
        paths.append(request.path());
    return paths;
}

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

// Files beyond those in flight wait their turn, without their deadline running, and are asked for as the
// others end; a file that failed is not asked for again.
TEST(WebResourcesTest, FilesBeyondThoseInFlightWaitTheirTurn) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr int kFiles = 20;
    constexpr int kHeld = WebResources::MaxInFlight;
    for (int i = 0; i < kFiles; ++i)
        gateway.onPage(path(i),
                       i < kHeld ? GatewayReply::noReply()
                                 : GatewayReply::answer(200, Picture(4, 4, "PNG"), "image/png"),
                       TestGateway::Always);
    WebResources web;
    // Long enough for a file that answers to come on a busy machine.
    web.setDeadline(6s);
    // Here the files that never answer keep their turns until their deadline: none gives way first.
    web.setStallTime(10min);
    QSignalSpy arrived(&web, &WebResources::arrived);
    QSignalSpy failed(&web, &WebResources::failed);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(web.get(address(gateway, i)).isEmpty());
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(web.coming(address(gateway, i))) << i;
    ASSERT_TRUE(gateway.waitForRequests(kHeld));
    EXPECT_FALSE(gateway.waitForRequests(kHeld + 1, 300)) << "the others wait";
    // The first never answer: at their deadline the others are asked for, and every one of them comes.
    ASSERT_TRUE(gateway.waitUntil([&] { return arrived.size() == kFiles - kHeld; }, 60000)) << arrived.size();
    EXPECT_EQ(failed.size(), kHeld);
    const QList<QByteArray> paths = asked(gateway);
    ASSERT_EQ(paths.size(), kFiles);
    EXPECT_EQ(QSet<QByteArray>(paths.cbegin(), paths.cbegin() + kHeld).size(), kHeld);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(paths.count(path(i)), 1) << i;
        EXPECT_EQ(paths.indexOf(path(i)) < kHeld, i < kHeld) << i;
        EXPECT_FALSE(web.coming(address(gateway, i))) << i;
        EXPECT_EQ(web.get(address(gateway, i)).isEmpty(), i < kHeld) << i;
    }
    EXPECT_FALSE(gateway.waitForRequests(kFiles + 1, 300)) << "a file that failed is not asked for again";
}

// Each fetch may bring what the total still allows and gives back what it did not use. A file that outgrows
// all that was left, or a total spent to the byte, gives up the files still waiting: they are not asked for.
TEST(WebResourcesTest, TheFilesTogetherStayWithinABound) {
    struct Case {
        qint64 size;
        int kept;
        int asked;
    };
    constexpr int kFiles = 9;
    // Six of 5 MiB fit; the seventh has 2 MiB left. Eight of 4 MiB fill the total exactly.
    for (const Case& each : {Case{WebFetch::MaxBytes, 6, 7}, Case{4 * 1024 * 1024, 8, 8}}) {
        SCOPED_TRACE(each.size);
        TestGateway gateway;
        ASSERT_TRUE(gateway.listen());
        const QByteArray file(each.size, 'x');
        for (int i = 0; i < kFiles; ++i)
            gateway.onPage(path(i), GatewayReply::answer(200, file, "image/png"), TestGateway::Always);
        WebResources web;
        // A busy machine's server may take seconds to begin: no fetch gives its turn here.
        web.setStallTime(WebFetch::Deadline);
        QSignalSpy arrived(&web, &WebResources::arrived);
        QSignalSpy failed(&web, &WebResources::failed);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_TRUE(web.get(address(gateway, i)).isEmpty());
        ASSERT_TRUE(gateway.waitUntil([&] { return arrived.size() + failed.size() == kFiles; }, 60000));
        EXPECT_EQ(arrived.size(), each.kept);
        EXPECT_FALSE(gateway.waitForRequests(each.asked + 1, 300));
        EXPECT_EQ(gateway.requests().size(), each.asked);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_FALSE(web.coming(address(gateway, i))) << i;
        qint64 kept = 0;
        for (int i = 0; i < each.kept; ++i)
            kept += web.get(address(gateway, i)).size();
        EXPECT_EQ(kept, each.kept * each.size);
        EXPECT_LE(kept, WebResources::MaxTotalBytes);
    }
}

// A page of more pictures than are fetched at a time, half of them without a size: every place gets its
// size and every picture shows, each file asked for once.
TEST(WebResourcesTest, APageOfMorePicturesThanFetchesInFlightShowsThemAll) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr int kPictures = 30;
    for (int i = 0; i < kPictures; ++i)
        gateway.onPage(path(i), GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                       TestGateway::Always);
    WebResources web;
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    QList<PageRebuilder::Picture> unsized;
    QList<PageRebuilder::Picture> page;
    for (int i = 0; i < kPictures; ++i) {
        const QString url = address(gateway, i).toString();
        if (i % 2 == 0)
            unsized.append({url, QSize(), false});
        page.append({url, QSize(20, 15), true});
    }
    pictures.learn(unsized);
    ASSERT_TRUE(gateway.waitUntil([&] { return pictures.knows(unsized); }, 60000));
    for (const PageRebuilder::Picture& picture : unsized)
        EXPECT_EQ(pictures.sizes().value(picture.address), QSize(40, 30)) << picture.address.toStdString();
    pictures.show(page);
    const auto shown = [&] {
        return std::count_if(page.cbegin(), page.cend(), [&](const PageRebuilder::Picture& picture) {
            return !pictures.picture(QUrl(picture.address)).isNull();
        });
    };
    ASSERT_TRUE(gateway.waitUntil([&] { return shown() == kPictures; }, 60000)) << shown();
    EXPECT_EQ(gateway.requests().size(), kPictures);
}

// A picture file padded to that many bytes: a reader stops at the picture's end.
QByteArray padded(qint64 size) {
    QByteArray file = Picture(40, 30, "JPG");
    file.append(QByteArray(size - file.size(), '\0'));
    return file;
}

QList<PageRebuilder::Picture> pageOf(const TestGateway& gateway, int from, int count) {
    QList<PageRebuilder::Picture> page;
    for (int i = from; i < from + count; ++i)
        page.append({address(gateway, i).toString(), QSize(20, 15), true});
    return page;
}

qsizetype shownOf(const PagePictures& pictures, const QList<PageRebuilder::Picture>& page) {
    return std::count_if(page.cbegin(), page.cend(), [&](const PageRebuilder::Picture& picture) {
        return !pictures.picture(QUrl(picture.address)).isNull();
    });
}

// The bytes are those of the page shown: a page whose files together hold more than the total shows them
// all, as each file read into its picture makes room; the next page has the whole total again, though the
// page before held it.
TEST(WebResourcesTest, EachPageHasTheWholeTotal) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr qint64 kFileBytes = 1024 * 1024;
    constexpr int kGallery = int(WebResources::MaxTotalBytes / kFileBytes) + 8;
    constexpr int kNext = 10;
    const QByteArray file = padded(kFileBytes);
    for (int i = 0; i < kGallery + kNext; ++i)
        gateway.onPage(path(i), GatewayReply::answer(200, file, "image/jpeg"), TestGateway::Always);
    WebResources web;
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    const QList<PageRebuilder::Picture> gallery = pageOf(gateway, 0, kGallery);
    pictures.show(gallery);
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, gallery) == kGallery; }, 120000))
        << shownOf(pictures, gallery);
    const QList<PageRebuilder::Picture> next = pageOf(gateway, kGallery, kNext);
    pictures.show(next);
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, next) == kNext; }, 60000))
        << shownOf(pictures, next);
    EXPECT_EQ(shownOf(pictures, gallery), 0) << "let go";
}

// A page that goes gives up its files still waiting or on their way; the next page's files are fetched at
// once, and a file given up so is fetched again for a page that shows it.
TEST(WebResourcesTest, APageThatGoesGivesUpItsFilesOnTheirWay) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr int kStuck = 20;
    for (int i = 0; i < kStuck; ++i)
        gateway.onPage(path(i), GatewayReply::noReply(), TestGateway::Always);
    for (int i = kStuck; i < kStuck + 2; ++i)
        gateway.onPage(path(i), GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                       TestGateway::Always);
    WebResources web;
    web.setDeadline(600s);
    QSignalSpy failed(&web, &WebResources::failed);
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    pictures.show(pageOf(gateway, 0, kStuck));
    ASSERT_TRUE(gateway.waitForRequests(WebResources::MaxInFlight));
    QList<PageRebuilder::Picture> next = pageOf(gateway, kStuck, 2);
    next.append(pageOf(gateway, 0, 1));
    pictures.show(next);
    EXPECT_EQ(failed.size(), kStuck - 1);
    EXPECT_TRUE(web.coming(address(gateway, 0)));
    for (int i = 1; i < kStuck; ++i)
        EXPECT_FALSE(web.coming(address(gateway, i))) << i;
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, next) == 2; }, 60000));
}

// Files that never answer give their turns to the others within a few seconds, long before their deadline,
// and go on waiting for their answer meanwhile: the pictures beside them show.
TEST(WebResourcesTest, FilesThatDoNotAnswerGiveWayToTheOthers) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr int kStuck = 6;
    constexpr int kGood = 20;
    for (int i = 0; i < kStuck + kGood; ++i)
        gateway.onPage(path(i),
                       i < kStuck ? GatewayReply::noReply()
                                  : GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                       TestGateway::Always);
    WebResources web;
    web.setDeadline(60s);
    QSignalSpy failed(&web, &WebResources::failed);
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    const QList<PageRebuilder::Picture> page = pageOf(gateway, 0, kStuck + kGood);
    pictures.show(page);
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, page) == kGood; }, 45000))
        << shownOf(pictures, page);
    EXPECT_TRUE(failed.isEmpty());
    for (int i = 0; i < kStuck; ++i)
        EXPECT_TRUE(web.coming(address(gateway, i))) << "still within its deadline";
}

// Files that never answer, or crawl, give way however many there are, each handing back its turn and its
// share of the total: every picture that answers shows, photos of 3 MB as well as small ones, in any order.
TEST(WebResourcesTest, AnyNumberOfFilesThatHangGiveWayToTheOthers) {
    struct Case {
        const char* name;
        int hanging;
        int good;
        qint64 fileBytes;
        // Hanging and good files alternate; otherwise the hanging ones come first.
        bool alternate;
        // Hanging files send a byte every 100 ms instead of nothing.
        bool trickle;
    };
    const QByteArray photo = padded(3 * 1000 * 1000);
    const QByteArray small = Picture(40, 30, "PNG");
    for (const Case& each : {Case{"six stuck, ten photos of 3 MB", 6, 10, photo.size(), false, false},
                             Case{"twelve stuck, twenty small", 12, 20, small.size(), false, false},
                             Case{"stuck and good alternating", 20, 20, small.size(), true, false},
                             Case{"twelve trickling, twenty small", 12, 20, small.size(), false, true}}) {
        SCOPED_TRACE(each.name);
        TestGateway gateway;
        ASSERT_TRUE(gateway.listen());
        const QByteArray& file = each.fileBytes == photo.size() ? photo : small;
        const int files = each.hanging + each.good;
        QSet<int> hanging;
        for (int i = 0; hanging.size() < each.hanging; ++i)
            hanging.insert(each.alternate ? 2 * i : i);
        for (int i = 0; i < files; ++i)
            gateway.onPage(path(i),
                           !hanging.contains(i) ? GatewayReply::answer(200, file, "image/jpeg")
                           : each.trickle       ? GatewayReply::trickle(padded(100'000), "image/jpeg", 100)
                                                : GatewayReply::noReply(),
                           TestGateway::Always);
        WebResources web;
        web.setDeadline(600s);
        QSignalSpy failed(&web, &WebResources::failed);
        PageTrialChild helper;
        PagePictures pictures(&web, helper);
        const QList<PageRebuilder::Picture> page = pageOf(gateway, 0, files);
        pictures.show(page);
        ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, page) == each.good; }, 120000))
            << shownOf(pictures, page);
        EXPECT_TRUE(failed.isEmpty());
        for (const int i : hanging)
            EXPECT_TRUE(web.coming(address(gateway, i))) << "still within its deadline";
        EXPECT_LE(web.held(), WebResources::MaxTotalBytes);
    }
}

// A picture file sent at that pace, a tenth of a second's bytes at a time.
GatewayReply paced(const QByteArray& file, qint64 bytesPerSecond) {
    return GatewayReply::trickle(file, "image/jpeg", 100, bytesPerSecond / 10);
}

// Half as fast again as a stall.
constexpr qint64 kSlowPace = 3 * WebResources::MinBytesPerSecond / 2;

// Large files from a site that sends each one slowly, though well above the pace of a stall, ahead of small
// pictures of the same site: however many slow ones there are, more even than the total holds at once, the
// small ones show within seconds, every slow one comes, once, within its deadline, and the files together
// never hold more than the total.
TEST(WebResourcesTest, SlowLargeFilesGiveWayToTheSmallOnes) {
    struct Case {
        int slow;
        qint64 bytes;
        qint64 pace;
        qint64 total;
        std::chrono::milliseconds deadline;
    };
    const QByteArray small = Picture(40, 30, "PNG");
    constexpr int kSmall = 20;
    constexpr qint64 kTotal = WebResources::MaxTotalBytes;
    constexpr std::chrono::milliseconds kDeadline = WebFetch::Deadline;
    // Some 21 s for each. The last: more than the total holds at once, a little faster than a stall, each
    // with a deadline not much longer than it takes.
    for (const Case& each : {Case{6, 512 * 1024, kSlowPace, kTotal, kDeadline},
                             Case{12, 512 * 1024, kSlowPace, kTotal, kDeadline},
                             Case{50, 512 * 1024, kSlowPace, kTotal, kDeadline},
                             Case{50, 384 * 1024, 18 * 1024, 12 * 1024 * 1024, 30s}}) {
        SCOPED_TRACE(testing::Message() << each.slow << " slow ones of " << each.bytes << " at " << each.pace
                                        << " a second, a total of " << each.total);
        TestGateway gateway;
        ASSERT_TRUE(gateway.listen());
        const QByteArray large = padded(each.bytes);
        for (int i = 0; i < each.slow + kSmall; ++i)
            gateway.onPage(path(i),
                           i < each.slow ? paced(large, each.pace)
                                         : GatewayReply::answer(200, small, "image/png"),
                           TestGateway::Always);
        WebResources web;
        web.setMaxTotalBytes(each.total);
        web.setDeadline(each.deadline);
        QSignalSpy arrived(&web, &WebResources::arrived);
        QSignalSpy failed(&web, &WebResources::failed);
        qint64 mostHeld = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &web, [&] { mostHeld = std::max(mostHeld, web.held()); });
        sample.start(10);
        PageTrialChild helper;
        PagePictures pictures(&web, helper);
        const QList<PageRebuilder::Picture> page = pageOf(gateway, 0, each.slow + kSmall);
        const QList<PageRebuilder::Picture> smallOnes = pageOf(gateway, each.slow, kSmall);
        pictures.show(page);
        EXPECT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, smallOnes) == kSmall; }, 15000))
            << shownOf(pictures, smallOnes) << " small ones shown";
        ASSERT_TRUE(
            gateway.waitUntil([&] { return shownOf(pictures, page) + failed.size() == each.slow + kSmall; },
                              std::chrono::milliseconds(WebFetch::Deadline).count()))
            << shownOf(pictures, page) << " shown";
        EXPECT_TRUE(failed.isEmpty()) << failed.size() << " failed";
        EXPECT_LE(mostHeld, each.total);
        for (int i = 0; i < each.slow; ++i) {
            const QUrl url = address(gateway, i);
            EXPECT_EQ(std::count_if(arrived.cbegin(), arrived.cend(),
                                    [&](const QList<QVariant>& came) { return came.first().toUrl() == url; }),
                      1)
                << i;
        }
    }
}

// Files back in the queue for want of room go with the page that showed them, as those waiting for their
// first turn do: none is fetched again, and the next page's pictures show.
TEST(WebResourcesTest, FilesBackForRoomGoWithTheirPage) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    // At most 16 of them come at once in the total, and six more have a turn: once all were asked for, the
    // others went back to the queue.
    constexpr int kSlow = 40;
    constexpr int kNext = 2;
    const QByteArray large = padded(512 * 1024);
    for (int i = 0; i < kSlow + kNext; ++i)
        gateway.onPage(path(i),
                       i < kSlow ? paced(large, kSlowPace)
                                 : GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                       TestGateway::Always);
    WebResources web;
    web.setMaxTotalBytes(8 * 1024 * 1024);
    QSignalSpy failed(&web, &WebResources::failed);
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    pictures.show(pageOf(gateway, 0, kSlow));
    ASSERT_TRUE(gateway.waitForRequests(kSlow, 60000));
    const QList<PageRebuilder::Picture> next = pageOf(gateway, kSlow, kNext);
    pictures.show(next);
    EXPECT_EQ(failed.size(), kSlow);
    for (int i = 0; i < kSlow; ++i)
        EXPECT_FALSE(web.coming(address(gateway, i))) << i;
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, next) == kNext; }, 60000));
    EXPECT_FALSE(gateway.waitForRequests(kSlow + kNext + 1, 300)) << "a file given up is not fetched again";
}

// A large file keeps its turn while it comes fast, however large, and so does a slow one that no file waits
// behind: the files after them are fetched on the same connections once they came, and every one shows.
TEST(WebResourcesTest, ALargeFileKeepsItsTurnWhileItComesFastOrNoneWaits) {
    struct Case {
        const char* name;
        qint64 bytes;
        qint64 pace;
        int small;
    };
    for (const Case& each :
         {Case{"six photos of 3 MB at 600 KiB a second, then small ones", 3'000'000, 600 * 1024, 20},
          Case{"six slow large files alone", 512 * 1024, kSlowPace, 0}}) {
        SCOPED_TRACE(each.name);
        TestGateway gateway;
        ASSERT_TRUE(gateway.listen());
        const int large = WebResources::MaxInFlight;
        for (int i = 0; i < large + each.small; ++i)
            gateway.onPage(path(i),
                           i < large ? paced(padded(each.bytes), each.pace)
                                     : GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                           TestGateway::Always);
        WebResources web;
        QSignalSpy failed(&web, &WebResources::failed);
        PageTrialChild helper;
        PagePictures pictures(&web, helper);
        const QList<PageRebuilder::Picture> page = pageOf(gateway, 0, large + each.small);
        pictures.show(page);
        ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, page) + failed.size() == page.size(); },
                                      std::chrono::milliseconds(WebFetch::Deadline).count()));
        EXPECT_TRUE(failed.isEmpty());
        for (const RecordedRequest& request : gateway.requests())
            EXPECT_LE(request.connection, large)
                << request.path().toStdString() << " on a connection of its own";
    }
}

// Files that gave way and then answer with whole files, beside photos that fill the total: what comes stays
// within the total all along; a file without room goes back to the queue, and in the end every file has
// come or failed.
TEST(WebResourcesTest, FilesThatGaveWayStillCountAgainstTheTotal) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    constexpr int kLate = 6;
    constexpr int kPhotos = 10;
    const QByteArray photo = padded(3 * 1000 * 1000);
    for (int i = 0; i < kLate + kPhotos; ++i)
        gateway.onPage(path(i),
                       i < kLate
                           ? GatewayReply::answer(200, padded(WebFetch::MaxBytes), "image/jpeg").after(1500)
                           : GatewayReply::answer(200, photo, "image/jpeg"),
                       TestGateway::Always);
    WebResources web;
    web.setDeadline(120s);
    web.setStallTime(1s);
    qint64 mostHeld = 0;
    const auto sample = [&] { mostHeld = std::max(mostHeld, web.held()); };
    QSignalSpy arrived(&web, &WebResources::arrived);
    QSignalSpy failed(&web, &WebResources::failed);
    QObject::connect(&web, &WebResources::arrived, &web, sample);
    QObject::connect(&web, &WebResources::failed, &web, sample);
    for (int i = 0; i < kLate + kPhotos; ++i)
        web.get(address(gateway, i));
    ASSERT_TRUE(gateway.waitUntil([&] { return arrived.size() + failed.size() == kLate + kPhotos; }, 300000))
        << arrived.size() << " " << failed.size();
    EXPECT_LE(mostHeld, WebResources::MaxTotalBytes);
    for (int i = 0; i < kLate + kPhotos; ++i)
        EXPECT_FALSE(web.coming(address(gateway, i))) << i;
    qint64 kept = 0;
    for (const QList<QVariant>& came : std::as_const(arrived))
        kept += web.get(came.first().toUrl()).size();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, WebResources::MaxTotalBytes);
    EXPECT_EQ(web.held(), kept);
}

// Files of 1 to 2 MB that come at once but for their last 32 to 64 KiB, which crawl at 4 KiB a second, so
// that none comes within 8 s.
QByteArray slowAtTheEndFile(int i, int count) {
    return padded(1'000'000 + 1'000'000 * i / count);
}

GatewayReply slowAtTheEnd(int i, int count) {
    return GatewayReply::slowAtTheEnd(slowAtTheEndFile(i, count), "image/jpeg", (32 + 8 * (i % 5)) * 1024,
                                      100, 410);
}

// What the web files told: the slow files that came, in order, the files that failed, and the most the files
// held as one came.
struct Told {
    QList<QUrl> came;
    QList<QUrl> failed;
    qint64 mostHeld = 0;
};

// Files slow at their end ahead of 20 small pictures of the same site: however many there are, more even
// than the total holds at once, the small ones show before any slow one has come, every slow one comes, once,
// and the files together never hold more than the total. So do the 20 new pictures of a page that follows,
// naming the same slow files, and those of a page left and shown again.
TEST(WebResourcesTest, FilesSlowAtTheirEndGiveWayToTheSmallOnes) {
    struct Case {
        const char* name;
        int slow;
        // A page after the first that names the same slow files and 20 small ones of its own.
        bool following;
        // The first page is left before its small ones showed, and shown again in a view of its own.
        bool reentered;
    };
    constexpr int kSmall = 20;
    for (const Case& each :
         {Case{"12 slow ones", 12, false, false}, Case{"48 slow ones", 48, false, false},
          Case{"a following page", 24, true, false}, Case{"a page entered again", 24, false, true}}) {
        SCOPED_TRACE(each.name);
        TestGateway gateway;
        ASSERT_TRUE(gateway.listen());
        const int files = each.slow + 2 * kSmall;
        for (int i = 0; i < files; ++i)
            gateway.onPage(path(i),
                           i < each.slow ? slowAtTheEnd(i, each.slow)
                                         : GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                           TestGateway::Always);
        WebResources web;
        Told told;
        QObject::connect(&web, &WebResources::arrived, &web, [&](const QUrl& url) {
            told.mostHeld = std::max(told.mostHeld, web.held());
            if (url.path().mid(2).section(u'.', 0, 0).toInt() < each.slow)
                told.came.append(url);
        });
        QObject::connect(&web, &WebResources::failed, &web,
                         [&](const QUrl& url) { told.failed.append(url); });
        const QList<PageRebuilder::Picture> slowOnes = pageOf(gateway, 0, each.slow);
        const auto pageWith = [&](int from) { return slowOnes + pageOf(gateway, from, kSmall); };
        PageTrialChild helper;
        auto pictures = std::make_unique<PagePictures>(&web, helper);
        QList<PageRebuilder::Picture> page = pageWith(each.slow);
        const auto smallShown = [&] {
            return gateway.waitUntil(
                [&] { return shownOf(*pictures, page) - shownOf(*pictures, slowOnes) == kSmall; }, 120000);
        };
        pictures->show(page);
        if (each.reentered) {
            // Left once its slow files were all asked for, it gives them up; shown again, it asks anew.
            ASSERT_TRUE(gateway.waitForRequests(each.slow, 60000));
            pictures = std::make_unique<PagePictures>(&web, helper);
            told.failed.clear();
            pictures->show(page);
        }
        ASSERT_TRUE(smallShown()) << shownOf(*pictures, page) << " shown";
        EXPECT_TRUE(told.came.isEmpty()) << told.came.size() << " slow ones came before the small ones";
        if (each.following) {
            page = pageWith(each.slow + kSmall);
            pictures->show(page);
            ASSERT_TRUE(smallShown()) << shownOf(*pictures, page) << " shown";
            EXPECT_TRUE(told.came.isEmpty()) << told.came.size() << " slow ones came before the small ones";
        }
        ASSERT_TRUE(gateway.waitUntil(
            [&] { return shownOf(*pictures, page) + told.failed.size() == page.size(); }, 600000))
            << shownOf(*pictures, page) << " shown";
        EXPECT_TRUE(told.failed.isEmpty()) << told.failed.size() << " failed";
        EXPECT_LE(told.mostHeld, WebResources::MaxTotalBytes);
        for (int i = 0; i < each.slow; ++i)
            EXPECT_EQ(told.came.count(address(gateway, i)), 1) << i;
    }
}

// Files of 600 KB that come steadily at 64 KiB a second, 9.4 s each, ahead of 20 small pictures: under the
// turn limit and above the stall pace, each would keep its turn to its end. From one site, or 60 of them over
// 20 sites, more than the total holds at once: the small ones show before any slow one has come, every slow
// one comes whole, once, or fails for want of room, and none is left coming.
TEST(WebResourcesTest, FilesSteadilySlowGiveWayToTheSmallOnesAndAllSettle) {
    struct Case {
        int slow;
        int sites;
    };
    constexpr int kSmall = 20;
    const QByteArray large = padded(600'000);
    for (const Case& each : {Case{12, 1}, Case{60, 20}}) {
        SCOPED_TRACE(testing::Message() << each.slow << " slow ones over " << each.sites << " sites");
        std::vector<std::unique_ptr<TestGateway>> sites;
        for (int site = 0; site < each.sites; ++site)
            ASSERT_TRUE(sites.emplace_back(std::make_unique<TestGateway>())->listen());
        TestGateway& first = *sites.front();
        QList<PageRebuilder::Picture> page;
        QList<QUrl> slowOnes;
        for (int i = 0; i < each.slow + kSmall; ++i) {
            TestGateway& site = i < each.slow ? *sites[i % each.sites] : first;
            site.onPage(path(i),
                        i < each.slow ? paced(large, 64 * 1024)
                                      : GatewayReply::answer(200, Picture(40, 30, "PNG"), "image/png"),
                        TestGateway::Always);
            page.append({address(site, i).toString(), QSize(20, 15), true});
            if (i < each.slow)
                slowOnes.append(address(site, i));
        }
        WebResources web;
        Told told;
        QObject::connect(&web, &WebResources::arrived, &web, [&](const QUrl& url) {
            told.mostHeld = std::max(told.mostHeld, web.held());
            if (slowOnes.contains(url))
                told.came.append(url);
        });
        QObject::connect(&web, &WebResources::failed, &web,
                         [&](const QUrl& url) { told.failed.append(url); });
        PageTrialChild helper;
        PagePictures pictures(&web, helper);
        const QList<PageRebuilder::Picture> smallOnes = page.mid(each.slow);
        pictures.show(page);
        ASSERT_TRUE(first.waitUntil([&] { return shownOf(pictures, smallOnes) == kSmall; }, 120000))
            << shownOf(pictures, smallOnes) << " small ones shown";
        EXPECT_TRUE(told.came.isEmpty()) << told.came.size() << " slow ones came before the small ones";
        const auto settled = [&] {
            return std::none_of(slowOnes.cbegin(), slowOnes.cend(),
                                [&](const QUrl& url) { return web.coming(url); });
        };
        ASSERT_TRUE(first.waitUntil(settled, 600000))
            << told.came.size() << " came, " << told.failed.size() << " failed";
        EXPECT_EQ(told.came.size() + told.failed.size(), each.slow);
        EXPECT_TRUE(
            first.waitUntil([&] { return shownOf(pictures, page) == kSmall + told.came.size(); }, 60000))
            << shownOf(pictures, page) << " shown of " << kSmall + told.came.size();
        EXPECT_LE(told.mostHeld, WebResources::MaxTotalBytes);
        for (const QUrl& url : slowOnes)
            EXPECT_EQ(told.came.count(url) + told.failed.count(url), 1) << url.toString().toStdString();
    }
}

// A file that no room can come back for fails as soon as its length tells so, however long the others on
// their way take: here a file no page names, kept while the window is open, leaves it less than its length.
TEST(WebResourcesTest, AFileNoRoomCanComeBackForFailsAtOnce) {
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    gateway.onPage(path(0), GatewayReply::answer(200, QByteArray(1'200'000, 'x'), "text/plain"),
                   TestGateway::Always);
    // Some 10 s, beside a file of 1 MB that comes at once.
    gateway.onPage(path(1), paced(padded(200'000), 20 * 1024), TestGateway::Always);
    gateway.onPage(path(2), GatewayReply::answer(200, padded(1'000'000), "image/jpeg"), TestGateway::Always);
    WebResources web;
    web.setMaxTotalBytes(2 * 1024 * 1024);
    QSignalSpy kept(&web, &WebResources::arrived);
    web.get(address(gateway, 0));
    ASSERT_TRUE(gateway.waitUntil([&] { return kept.size() == 1; }, 60000));
    Told told;
    bool slowOneComing = false;
    QObject::connect(&web, &WebResources::arrived, &web, [&](const QUrl& url) { told.came.append(url); });
    QObject::connect(&web, &WebResources::failed, &web, [&](const QUrl& url) {
        told.failed.append(url);
        slowOneComing = web.coming(address(gateway, 1));
    });
    PageTrialChild helper;
    PagePictures pictures(&web, helper);
    const QList<PageRebuilder::Picture> page = pageOf(gateway, 1, 2);
    pictures.show(page);
    ASSERT_TRUE(gateway.waitUntil([&] { return !told.failed.isEmpty() || !told.came.isEmpty(); }, 60000));
    EXPECT_EQ(told.failed, QList<QUrl>{address(gateway, 2)});
    EXPECT_TRUE(slowOneComing) << "it failed only once the slow one came";
    EXPECT_FALSE(web.coming(address(gateway, 2)));
    ASSERT_TRUE(gateway.waitUntil([&] { return shownOf(pictures, page) == 1; }, 60000));
    EXPECT_EQ(told.came, QList<QUrl>{address(gateway, 1)});
    EXPECT_EQ(told.failed.size(), 1);
}

} // namespace
} // namespace brv::test
