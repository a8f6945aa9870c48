#include "Detector.h"

#include "Database.h"
#include "Semaphore.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace brv;
using test::TestEnvironment;
using test::TestGateway;

namespace {

constexpr int kIndexUpdate = 112;

// The document of an index update as it was posted.
QString documentOf(const test::RecordedRequest& request) {
    QByteArray body = request.body;
    if (!body.startsWith("content="))
        return {};
    body = body.mid(8).replace('+', ' ');
    return QUrl::fromPercentEncoding(body);
}

class DetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.listen());
        env.writeInstalledSettings(gateway.url());
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
        QDir().mkpath(media);
        ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media}));
        ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [alert]) values ('*.BAD', 0, 1)"));
    }

    void start(Detector& d) {
        d.setSendDelay(150);
        QString error;
        ASSERT_TRUE(d.StartD(&error)) << error.toStdString();
        d.setCommStatus(1);
    }

    // Lets the detector run until the test holds.
    static bool until(const std::function<bool()>& test, int ms = 5000) { return QTest::qWaitFor(test, ms); }

    QVariant fileColumn(const QString& name, const char* column) {
        return db->scalar(QStringLiteral("select [%1] from files where [Filename]=?").arg(column), {name});
    }

    // Waits for the next index update and returns its document.
    QString nextIndex() {
        const qsizetype seen = sent;
        if (!until([&] { return gateway.requestsFor(kIndexUpdate).size() > seen; }))
            return {};
        ++sent;
        return documentOf(gateway.requestsFor(kIndexUpdate)[seen]);
    }

    TestEnvironment env;
    TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    const QString media = env.path("media");
    qsizetype sent = 0;
};

} // namespace

TEST_F(DetectorTest, NewFileIsRecordedOfferedAndSent) {
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/song.mp3", "12345");
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "key").isValid(); }));
    const int key = fileColumn("song.mp3", "key").toInt();
    EXPECT_EQ(detector.NewItems(), QList<qint32>{key});

    const QString document = nextIndex();
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"song.mp3\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("SOURCE=\"BRVDETECTOR\""));
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "New").toInt() == 0; }));
}

TEST_F(DetectorTest, EachKindOfChangeReachesTheService) {
    TestEnvironment::writeFile(media + "/a.mp3", "1");
    TestEnvironment::writeFile(media + "/b.mp3", "22");
    TestEnvironment::writeFile(media + "/c.mp3", "333");
    Detector detector;
    start(detector);
    ASSERT_TRUE(nextIndex().contains("NAME=\"c.mp3\""));

    const struct {
        const char* what;
        std::function<void()> change;
        const char* expected;
    } steps[] = {
        {"append", [&] { TestEnvironment::writeFile(media + "/a.mp3", "1 and more"); },
         "<FILE ACTION=\"MODIFY\" NAME=\"a.mp3\""},
        {"rename", [&] { QFile::rename(media + "/b.mp3", media + "/renamed.mp3"); },
         "<FILE ACTION=\"RENAME\" NAME=\"renamed.mp3\""},
        {"move into a sub-folder",
         [&] {
             QDir().mkpath(media + "/Live");
             QFile::rename(media + "/renamed.mp3", media + "/Live/renamed.mp3");
         },
         "<FILE ACTION=\"RENAME\" NAME=\"renamed.mp3\""},
        {"move between sibling folders",
         [&] {
             QDir().mkpath(media + "/Studio");
             QFile::rename(media + "/Live/renamed.mp3", media + "/Studio/renamed.mp3");
         },
         "<FILE ACTION=\"RENAME\" NAME=\"renamed.mp3\""},
        {"sub-folder rename",
         [&] {
             TestEnvironment::writeFile(media + "/Studio/second.mp3", "55555");
             QTest::qWait(600);
             nextIndex();
             QDir(media).rename("Studio", "Concerts");
         },
         "<FILE ACTION=\"RENAME\" NAME=\"second.mp3\""},
        {"delete", [&] { QFile::remove(media + "/c.mp3"); }, "<FILE ACTION=\"DELETE\" NAME=\"c.mp3\""},
        {"name with quotes", [&] { TestEnvironment::writeFile(media + "/it's \"x\".mp3", "4444"); },
         "NAME=\"it's &quot;x&quot;.mp3\""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QString document = nextIndex();
        EXPECT_TRUE(document.contains(step.expected)) << document.toStdString();
    }
    EXPECT_FALSE(fileColumn("c.mp3", "key").isValid());
    for (const char* path : {"/Concerts/renamed.mp3", "/Concerts/second.mp3"})
        EXPECT_TRUE(db->scalar("select [key] from files where [path]=?", {media + path}).isValid()) << path;
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 4);
}

TEST_F(DetectorTest, ExcludedNamesAndAlerts) {
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/~work.tmp", "x");
    TestEnvironment::writeFile(media + "/clip.bad", "x");
    TestEnvironment::writeFile(media + "/.hidden", "x");
    ASSERT_TRUE(until([&] { return detector.ExAlerts() == 1; }));
    QTest::qWait(400);
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 0);
    EXPECT_TRUE(gateway.requestsFor(kIndexUpdate).isEmpty());
}

TEST_F(DetectorTest, ChangesWhilePausedAndWhileStopped) {
    {
        Detector detector;
        start(detector);
        detector.setCommStatus(3);
        TestEnvironment::writeFile(media + "/paused.mp3", "x");
        QTest::qWait(400);
        EXPECT_FALSE(fileColumn("paused.mp3", "key").isValid());
        detector.setCommStatus(1);
        ASSERT_TRUE(until([&] { return fileColumn("paused.mp3", "key").isValid(); }));
        ASSERT_TRUE(nextIndex().contains("paused.mp3"));
    }
    TestEnvironment::writeFile(media + "/stopped.mp3", "x");
    QFile::remove(media + "/paused.mp3");
    Detector detector;
    start(detector);
    ASSERT_TRUE(until([&] { return fileColumn("stopped.mp3", "key").isValid(); }));
    ASSERT_TRUE(until([&] {
        return fileColumn("paused.mp3", "Deleted").toInt() == 1 || !fileColumn("paused.mp3", "key").isValid();
    }));
}

TEST_F(DetectorTest, MissingFolderIsReportedAndTakenBackWhenItReturns) {
    Detector detector;
    start(detector);
    QDir(media).removeRecursively();
    ASSERT_TRUE(until([&] { return detector.FolderChanges() == QList<qint32>{1}; }));
    QDir().mkpath(media);
    ASSERT_TRUE(until([&] { return detector.FolderChanges().isEmpty(); }));
    TestEnvironment::writeFile(media + "/back.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("back.mp3", "key").isValid(); }));
}

TEST_F(DetectorTest, AddedFolderIsWatchedFromItsSemaphore) {
    Detector detector;
    start(detector);
    const QString second = env.path("second");
    TestEnvironment::writeFile(second + "/first.mp3", "x");
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {second}));
    ASSERT_TRUE(WriteSemaphore(cWorkFolder().SemaphorePath(), kSemAddFolder, "2"));
    ASSERT_TRUE(until([&] { return fileColumn("first.mp3", "key").isValid(); }));
    EXPECT_EQ(fileColumn("first.mp3", "FolderKey").toInt(), 2);
    TestEnvironment::writeFile(second + "/later.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("later.mp3", "key").isValid(); }));
}

TEST_F(DetectorTest, FailedSendKeepsTheChangesForTheNextOne) {
    gateway.on(kIndexUpdate, test::GatewayReply::errors({"refused"}), 100);
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/kept.mp3", "x");
    ASSERT_TRUE(until([&] { return gateway.requestsFor(kIndexUpdate).size() >= 100; }));
    QTest::qWait(200);
    EXPECT_EQ(fileColumn("kept.mp3", "New").toInt(), 1);

    TestEnvironment::writeFile(media + "/next.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("kept.mp3", "New").toInt() == 0; }));
    const QString document = documentOf(gateway.requestsFor(kIndexUpdate).last());
    EXPECT_TRUE(document.contains("kept.mp3"));
    EXPECT_TRUE(document.contains("next.mp3"));
}

TEST_F(DetectorTest, FailedStartLeavesTheDetectorIdleAndQuittable) {
    Detector detector;
    start(detector);
    QFile::rename(cWorkFolder().PublicPath() + "/brv.mdb", cWorkFolder().PublicPath() + "/moved.mdb");
    QString error;
    EXPECT_FALSE(detector.StartD(&error));
    EXPECT_FALSE(error.isEmpty());
    TestEnvironment::writeFile(media + "/unseen.mp3", "x");
    QTest::qWait(300);
    EXPECT_TRUE(detector.NewItems().isEmpty());
    bool stopped = false;
    QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
    detector.Quit();
    EXPECT_TRUE(until([&] { return stopped; }, 2000));
}

TEST_F(DetectorTest, QuitStopsAtTheNextTick) {
    Detector detector;
    start(detector);
    bool stopped = false;
    QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
    detector.Quit();
    EXPECT_TRUE(until([&] { return stopped; }, 2000));
    EXPECT_EQ(db->scalar("select count(*) from runningpids").toInt(), 0);
}

// The tray program may ask the detector to quit while its start still waits for the service.
TEST_F(DetectorTest, QuitDuringAStartLeavesNoProcessEntry) {
    Detector detector;
    detector.setSendDelay(150);
    gateway.on(100, test::GatewayReply::protocol().after(300));
    QObject::connect(&gateway, &TestGateway::requestRecorded, &detector, [&](const test::RecordedRequest& r) {
        if (r.command() == 100)
            detector.Quit();
    });
    bool stopped = false;
    QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
    EXPECT_TRUE(detector.StartD());
    EXPECT_TRUE(until([&] { return stopped; }, 3000));
    EXPECT_EQ(db->scalar("select count(*) from runningpids").toInt(), 0);
}
