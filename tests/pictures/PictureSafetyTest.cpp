// Pictures from the user's folders that a decoder should never be trusted with: too large, not what their
// name says, cut short or damaged, and pictures on which the decoder itself fails.
#include "PictureFixtures.h"
#include "TestEnvironment.h"
#include "index/BRV_ContentIndex.h"
#include "index/cIndexPictures.h"
#include "pictures/FailedPictures.h"
#include "pictures/PictureHeader.h"
#include "pictures/ThumbnailBatch.h"
#include "pictures/ThumbnailChild.h"
#include "pictures/ThumbnailStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace brv;

namespace {

constexpr int kSize = 75;

// The ICONTYPE the index gives the file, its picture made ahead or when written.
QString iconTypeOf(cIndexPictures& pictures, const QString& path) {
    // Wraps the picture in a FILE element and returns the one character after ICONTYPE=". The
    // tests expect 2 for a type icon and 3 for a thumbnail, and the result is empty when no
    // ICONTYPE is written.
    cIndexDocument document(kSourceDetector);
    document.Writer().writeStartElement(QStringLiteral("FILE"));
    pictures.WritePicture(document, path, true);
    document.Writer().writeEndElement();
    const QString xml = document.Finish();
    const qsizetype at = xml.indexOf(QStringLiteral("ICONTYPE=\""));
    return at < 0 ? QString() : xml.mid(at + 10, 1);
}

void appendChunk(QByteArray& png, const QByteArray& body) {
    char number[4];
    // The body holds the 4-byte chunk type followed by its data. The length field counts all but
    // those 4 bytes, while the CRC covers both, as PNG requires, so an IDAT body of just its type
    // gets length 0.
    qToBigEndian(quint32(body.size() - 4), number);
    png.append(number, 4);
    png += body;
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                 number);
    png.append(number, 4);
}

// A PNG of that size with no picture data.
QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray header("IHDR");
    char number[4];
    qToBigEndian(width, number);
    header.append(number, 4);
    qToBigEndian(height, number);
    header.append(number, 4);
    header += QByteArray::fromHex("0800000000");
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, header);
    // The IDAT is empty, so the file states a size but holds nothing to decode, and only a check
    // that reads the header alone can size it.
    appendChunk(png, "IDAT");
    appendChunk(png, "IEND");
    return png;
}

class PictureSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The media and icons folders must exist before any picture is written or any index
        // opened.
        ASSERT_TRUE(QDir().mkpath(media));
        ASSERT_TRUE(QDir().mkpath(icons));
    }
    void TearDown() override {
        // The helper program is a process-wide setting, and several tests switch it to the faulty
        // helper. Setting the usual one back keeps that from reaching later tests.
        ThumbnailChild::SetProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Thumb"));
    }

    QString write(const QString& name, const QByteArray& bytes) const {
        test::TestEnvironment::writeFile(media + "/" + name, bytes);
        return media + "/" + name;
    }
    // Each line of the log is a path the helper was asked for, and no log yet means none.
    QStringList askedFor() const {
        QFile log(env.path("asked.log"));
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    test::TestEnvironment env;
    // Declared after env, so env is built before these paths are taken from it.
    const QString media = env.path("media");
    const QString icons = env.path("icons");
};

} // namespace

TEST_F(PictureSafetyTest, SizeIsTakenFromTheHeaderUpToTheLimit) {
    for (const char* extension : test::kPictureExtensions) {
        SCOPED_TRACE(extension);
        const QString ext = QString::fromLatin1(extension);
        EXPECT_EQ(AcceptedPictureSize(write("real." + ext, test::RealPicture(ext, 301, 203))),
                  QSize(301, 203));
        EXPECT_EQ(AcceptedPictureSize(write("bomb." + ext, test::PictureBomb(ext))), std::nullopt);
    }
    // 150 megapixels pass, one row more does not; the picture data is never read.
    EXPECT_EQ(AcceptedPictureSize(write("limit.png", pngHeader(15000, 10000))), QSize(15000, 10000));
    // 15000 x 10000 is 150,000,000 pixels and passes, while one row more is 150,015,000 and
    // doesn't. A width of 1 doesn't save a height of two billion, and a folder or a missing file
    // gives no size either.
    EXPECT_EQ(AcceptedPictureSize(write("over.png", pngHeader(15000, 10001))), std::nullopt);
    EXPECT_EQ(AcceptedPictureSize(write("tall.png", pngHeader(1, 2000000000))), std::nullopt);
    EXPECT_EQ(AcceptedPictureSize(media), std::nullopt);
    EXPECT_EQ(AcceptedPictureSize(media + "/missing.png"), std::nullopt);
}

TEST_F(PictureSafetyTest, PicturesWithoutThumbnailGetTheirTypeIconAndRealOnesTheirThumbnail) {
    QStringList bad;
    for (const test::PictureCase& picture : test::PicturesWithoutThumbnail())
        bad << write(picture.Name, picture.Bytes);
    QStringList good;
    for (const char* extension : test::kPictureExtensions)
        good << write(QStringLiteral("real.") + extension, test::RealPicture(QString::fromLatin1(extension)));
    // Pictures made ahead in one batch and pictures made one by one while writing must get the
    // same types.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "made ahead" : "made when written");
        QElapsedTimer timer;
        timer.start();
        cIndexPictures pictures(icons, kSize);
        if (ahead)
            pictures.MakeAhead(bad + good);
        for (const QString& path : bad)
            EXPECT_EQ(iconTypeOf(pictures, path), "2") << path.toStdString();
        for (const QString& path : good)
            EXPECT_EQ(iconTypeOf(pictures, path), "3") << path.toStdString();
        // 20 seconds is the bound for all the pictures, bombs included.
        EXPECT_LT(timer.elapsed(), 20000) << "a bomb was decoded";
    }
    // Refusing a picture is no fault of the decoder: nothing is remembered against it.
    EXPECT_FALSE(QFile::exists(FailedPictures::FileIn(icons)));
}

TEST_F(PictureSafetyTest, AFailingDecoderCostsOnlyItsPictureAndIsNotAskedAgain) {
    // With BRV_THUMB_LOG set, the faulty helper logs each path it is asked for. By the
    // expectations below, it fails on names holding crash or hog and makes the rest.
    ThumbnailChild::SetProgram(QStringLiteral(BRV_FAULTY_THUMB));
    qputenv("BRV_THUMB_LOG", env.path("asked.log").toUtf8());
    QStringList paths;
    for (const char* name : {"a.jpg", "crash.jpg", "b.png", "hog.png", "c.gif", "crash2.bmp", "d.tif"}) {
        const QString extension = QString::fromLatin1(name).section('.', -1);
        // Each file holds a real picture of its extension's type, so only the helper decides the
        // outcome.
        paths << write(name, test::RealPicture(extension == "jpg" ? "jpg" : extension));
    }
    const auto expected = [](const QString& path) {
        return path.contains("crash") || path.contains("hog") ? "2" : "3";
    };
    {
        cIndexPictures pictures(icons, kSize);
        pictures.MakeAhead(paths);
        for (const QString& path : paths)
            EXPECT_EQ(iconTypeOf(pictures, path), expected(path)) << path.toStdString();
    }
    // The first build asks once for each of the seven pictures.
    EXPECT_EQ(askedFor().size(), paths.size());

    // The next build, as after a new start of the program, asks for the good pictures only; a failed picture
    // changed since is tried afresh.
    QFile::remove(env.path("asked.log"));
    {
        cIndexPictures pictures(icons, kSize);
        for (const QString& path : paths)
            EXPECT_EQ(iconTypeOf(pictures, path), expected(path)) << path.toStdString();
    }
    for (const QString& path : askedFor())
        EXPECT_EQ(expected(path), QString("3")) << path.toStdString();
    // The three failures are remembered across builds, so of the seven only the four good pictures
    // are asked for again.
    EXPECT_EQ(askedFor().size(), 4);
    QFile::remove(env.path("asked.log"));
    // crash.jpg is rewritten, so it counts as changed and is asked for once more. The helper fails
    // it again, and it stays a type icon.
    write("crash.jpg", test::RealPicture("jpg", 100, 100));
    {
        cIndexPictures pictures(icons, kSize);
        EXPECT_EQ(iconTypeOf(pictures, media + "/crash.jpg"), "2");
    }
    EXPECT_EQ(askedFor(), QStringList{media + "/crash.jpg"});
    qunsetenv("BRV_THUMB_LOG");
}

TEST_F(PictureSafetyTest, AStalledDecoderIsEndedAtItsDeadline) {
    ThumbnailChild::SetProgram(QStringLiteral(BRV_FAULTY_THUMB));
    const QString stall = write("stall.png", test::RealPicture("png"));
    const QString good = write("good.png", test::RealPicture("png"));
    // The stall must end as Failed within 1000, well inside 10 seconds, and the same child must
    // still make the next picture.
    ThumbnailChild child(1000);
    QByteArray jpeg;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(child.Make(stall, kSize, jpeg), ThumbnailChild::Outcome::Failed);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(child.Make(good, kSize, jpeg), ThumbnailChild::Outcome::Made);
    EXPECT_EQ(QImage::fromData(jpeg, "JPG").size(), QSize(kSize, kSize));

    // A program that can't be started gives Unavailable, an outcome kept apart from Failed.
    ThumbnailChild::SetProgram(env.path("no-such-program"));
    ThumbnailChild missing;
    EXPECT_EQ(missing.Make(good, kSize, jpeg), ThumbnailChild::Outcome::Unavailable);
}

// The windows of the wizard and the transmitter's events wait for no picture: on the program's main thread
// a stalled helper, and a build's pictures made on other threads, are waited for with the events running.
TEST_F(PictureSafetyTest, WaitsOnTheMainThreadLetItsEventsRun) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 50 ms timer counts how often events ran. Waiting out the 1000 deadline with events running
    // gives about 20 ticks, so at least 10 shows the wait didn't block them.
    timer.start(50);

    ThumbnailChild::SetProgram(QStringLiteral(BRV_FAULTY_THUMB));
    const QString stall = write("stall.png", test::RealPicture("png"));
    QByteArray jpeg;
    EXPECT_EQ(ThumbnailChild(1000).Make(stall, kSize, jpeg), ThumbnailChild::Outcome::Failed);
    EXPECT_GE(ticks, 10) << "the events waited for the helper";

    ticks = 0;
    // The maker sleeps 600 ms on a batch thread while Result waits here. At 50 ms a tick, 5 ticks
    // show the events kept running meanwhile.
    ThumbnailBatch batch({stall}, [](ThumbnailChild&, const QString&) {
        QThread::msleep(600);
        return QByteArray("made");
    });
    EXPECT_EQ(batch.Result(0), "made");
    EXPECT_GE(ticks, 5) << "the events waited for the batch";
}

// Thumbnails made ahead beside the events: known once made, made afresh when the file changes, forgotten
// once no longer wanted, and a stop ends a stalled helper at once without taking its picture as failed.
TEST_F(PictureSafetyTest, AStoreMakesThumbnailsAheadAndEndsAStalledHelperAtOnce) {
    ThumbnailChild::SetProgram(QStringLiteral(BRV_FAULTY_THUMB));
    qputenv("BRV_THUMB_LOG", env.path("asked.log").toUtf8());
    const QString good = write("good.png", test::RealPicture("png", 300, 200));
    const QString stall = write("stall.png", test::RealPicture("png"));
    QElapsedTimer ending;
    {
        ThumbnailStore store(icons, kSize);
        int made = 0;
        QObject::connect(&store, &ThumbnailStore::made, [&] { ++made; });
        // The first look starts making the thumbnail and finds nothing yet, and made fires once
        // the thumbnail is stored.
        EXPECT_FALSE(store.Ready({good}));
        EXPECT_TRUE(store.Thumbnail(good).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return made == 1; }, 10000));
        EXPECT_TRUE(store.Ready({good}));
        EXPECT_EQ(QImage::fromData(store.Thumbnail(good), "JPG").size(), QSize(kSize, kSize));

        // Rewriting the file with another size makes the stored thumbnail stale, so it is made
        // afresh, and the helper is asked for it twice in all.
        write("good.png", test::RealPicture("png", 600, 400));
        EXPECT_FALSE(store.Ready({good}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return made == 2; }, 10000));
        EXPECT_TRUE(store.Ready({good}));
        EXPECT_EQ(askedFor().count(good), 2);
        // Kept while asked for since the last look, then forgotten unless kept.
        store.Keep({});
        EXPECT_FALSE(store.Thumbnail(good).isEmpty());
        store.Keep({});
        EXPECT_TRUE(store.Thumbnail(good).isEmpty());

        EXPECT_FALSE(store.Ready({stall}));
        // Once the helper holds the stall picture, leaving the block destroys the store, which
        // must end the helper within 2 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return askedFor().contains(stall); }, 10000));
        ending.start();
    }
    EXPECT_LT(ending.elapsed(), 2000);
    // A stop is no failure of the picture, so stall is not recorded as failed.
    EXPECT_FALSE(FailedPictures(FailedPictures::FileIn(icons)).Contains(stall));
    qunsetenv("BRV_THUMB_LOG");
}

TEST_F(PictureSafetyTest, ShrinkingAndCheckingAreDoneByTheHelperToo) {
    const QString misc = env.path("misc");
    ASSERT_TRUE(QDir().mkpath(misc));
    const QString wide = write("wide.png", test::RealPicture("png", 300, 200));
    const QString bomb = write("bomb.png", test::PictureBomb("png"));
    const QString misnamed = write("misnamed.gif", test::RealPicture("png", 300, 200));
    // The shrunk copy goes to misc as token_compress_ plus the base name. Taking 300 x 200 to a
    // width of 100 gives a height of 66.7, which rounds to 67.
    EXPECT_EQ(ShrinkTokenImage(wide, 100, misc), misc + "/token_compress_wide.png");
    EXPECT_EQ(QImage(misc + "/token_compress_wide.png").size(), QSize(100, 67));
    for (const QString& path : {bomb, misnamed}) {
        // A bomb and a PNG named .gif aren't shrunk: the original path comes back, and the
        // helper's check finds no picture in them.
        EXPECT_EQ(ShrinkTokenImage(path, 100, misc), path);
        EXPECT_EQ(ThumbnailChild().Check(path), ThumbnailChild::Outcome::NoPicture);
    }
    EXPECT_EQ(ThumbnailChild().Check(wide), ThumbnailChild::Outcome::Made);

    // A helper that crashes on the picture leaves it as it is, and no copy behind.
    ThumbnailChild::SetProgram(QStringLiteral(BRV_FAULTY_THUMB));
    const QString crash = write("crash.png", test::RealPicture("png", 300, 200));
    // The crashing helper leaves the original path returned and no copy in misc, and its check
    // gives Failed, not NoPicture.
    EXPECT_EQ(ShrinkTokenImage(crash, 100, misc), crash);
    EXPECT_FALSE(QFile::exists(misc + "/token_compress_crash.png"));
    EXPECT_EQ(ThumbnailChild().Check(crash), ThumbnailChild::Outcome::Failed);
}
