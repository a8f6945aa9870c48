/*
 * Each test drives a Detector end to end. The test starts it on the fixture's media folder,
 * database and recording gateway, changes files or rows, then polls with until for file rows and
 * for documents the gateway recorded as index updates. A change on disk becomes a files row (key,
 * New, Renamed, Deleted), and a pending row becomes a document; the tests treat New returning to 0
 * as delivery. Other programs are played by a second DbConnection on the same database, by
 * semaphore files written to the work folder, and by scripted gateway replies (errors, delays,
 * closed connections).
 */
#include "DetectorFixture.h"
#include "PictureFixtures.h"
#include "Semaphore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using namespace brv;
using test::TestEnvironment;

namespace {

using test::documentOf;
using test::kIndexUpdate;
using DetectorTest = test::DetectorFixture;

} // namespace

TEST_F(DetectorTest, NewFileIsRecordedOfferedAndSent) {
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/song.mp3", "12345");
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "key").isValid(); }));
    // The key read back from the row is the one NewItems must report, so the row and the
    // detector's list agree.
    const int key = fileColumn("song.mp3", "key").toInt();
    EXPECT_EQ(detector.NewItems(), QList<qint32>{key});

    const QString document = nextIndex();
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"song.mp3\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("SOURCE=\"BRVDETECTOR\""));
    // New stays 1 until the document is through, so this wait also covers the gateway's reply.
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "New").toInt() == 0; }));
}

TEST_F(DetectorTest, EachKindOfChangeReachesTheService) {
    TestEnvironment::writeFile(media + "/a.mp3", "1");
    TestEnvironment::writeFile(media + "/b.mp3", "22");
    TestEnvironment::writeFile(media + "/c.mp3", "333");
    Detector detector;
    start(detector);
    // The three files that exist before the start go out in one first document; reading it here
    // keeps it from being taken for the first step's document.
    ASSERT_TRUE(nextIndex().contains("NAME=\"c.mp3\""));

    // Each step makes one change, and the very next document must hold its fragment. The steps
    // depend on each other in order: renamed.mp3 goes from the root to Live to Studio, and Studio
    // then becomes Concerts.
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
             // second.mp3's CREATE document is waited for and read here, so the document read
             // after the folder rename holds only the rename.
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
    // The deleted file's key is no longer found by name.
    EXPECT_FALSE(fileColumn("c.mp3", "key").isValid());
    for (const char* path : {"/Concerts/renamed.mp3", "/Concerts/second.mp3"})
        EXPECT_TRUE(db->scalar("select [key] from files where [path]=?", {media + path}).isValid()) << path;
    // Four rows: a.mp3, the two files under Concerts and the quoted name. c.mp3 is gone, and b.mp3
    // lives on only as renamed.mp3.
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 4);
}

// Another program holds the database's write lock longer than a statement waits for it, while a.mp4 is
// renamed to b.mp4 and then to c.mp4: by the time the first rename is recorded b.mp4 is gone. The row still
// follows the file, and the service hears of it as a rename of the file it knew, never as a new one.
TEST_F(DetectorTest, RenamesRetriedUnderAHeldWriteLockFollowTheDisk) {
    TestEnvironment::writeFile(media + "/a.mp4", "12345");
    Detector detector;
    start(detector);
    ASSERT_TRUE(nextIndex().contains("<FILE ACTION=\"CREATE\" NAME=\"a.mp4\""));
    // The key is kept to check that the later rename names the same row.
    const int key = fileColumn("a.mp4", "key").toInt();

    enum Lock { Taking, Held, Refused };
    // Handshake: the main thread spins until the other thread reports whether its transaction
    // started.
    std::atomic<Lock> lock = Taking;
    std::thread otherProgram([&] {
        DbConnection other(cWorkFolder().PublicPath() + "/brv.mdb");
        // A transaction on a second connection holds the write lock that the detector's statements
        // then wait on.
        DbConnection::Transaction hold(other);
        lock = hold.isActive() ? Held : Refused;
        if (lock == Refused)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // b.mp4, made by the main thread's rename, moves on to c.mp4 while the lock is still held.
        // It is held 6.5 s in all.
        QFile::rename(media + "/b.mp4", media + "/c.mp4");
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        hold.commit();
    });
    while (lock == Taking)
        std::this_thread::yield();
    // The thread is joined before FAIL returns, because a joinable std::thread that is destroyed
    // calls std::terminate.
    if (lock == Refused) {
        otherProgram.join();
        FAIL() << "the write lock could not be taken";
    }
    // The detector sees this rename first, but cannot record it until the lock is released, when
    // b.mp4 no longer exists.
    QFile::rename(media + "/a.mp4", media + "/b.mp4");
    // The result is kept rather than asserted at once, so the join below always runs before an
    // assert can return.
    const bool settled = until(
        [&] {
            return fileColumn("c.mp4", "key").isValid() && fileColumn("c.mp4", "Renamed").toInt() == 0 &&
                   fileColumn("c.mp4", "New").toInt() == 0;
        },
        20000);
    otherProgram.join();
    ASSERT_TRUE(settled);

    QSqlQuery live = db->query("select [key], [Filename] from files where [Deleted]=0");
    QStringList rows;
    while (live.next())
        rows << live.value(0).toString() + " " + live.value(1).toString();
    // Exactly one live row: the original key, now named c.mp4.
    EXPECT_EQ(rows, QStringList{QString::number(key) + " c.mp4"});
    QString told;
    // mid(1) skips the CREATE of a.mp4 read before the lock was taken.
    for (const test::RecordedRequest& request : gateway.requestsFor(kIndexUpdate).mid(1))
        told += documentOf(request);
    EXPECT_FALSE(told.contains("ACTION=\"CREATE\"")) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("<FILE ACTION=\"RENAME\" NAME=\"c.mp4\" EXTENSION=\"MP4\" "
                                             "EXTKEY=\"%1\"")
                                  .arg(key)))
        << told.toStdString();
}

// Names that are not text (Latin-1 bytes here) cannot go into a document. Such a file is reported in the
// error log, once, however often its folder is compared; a file renamed to such a name is deleted under its
// former name, and one renamed from such a name to text is new.
TEST_F(DetectorTest, NamesThatAreNotTextAreReportedNeverIgnored) {
    TestEnvironment::writeFile(media + "/a.mp4", "1");
    Detector detector;
    start(detector);
    ASSERT_TRUE(nextIndex().contains("<FILE ACTION=\"CREATE\" NAME=\"a.mp4\""));
    // Each errorlog row of source 3 becomes the text after the last ": " of its description plus "
    // x" and its count. The rows are ordered by key, so reports come in the order they were
    // written.
    const auto reports = [&] {
        QStringList found;
        QSqlQuery rows =
            db->query("select [description], [count] from errorlog where [source]=3 order by [key]");
        while (rows.next())
            found << rows.value(0).toString().section(": ", -1) + " x" + rows.value(1).toString();
        return found;
    };
    // Working in bytes lets names with raw Latin-1 bytes be built and passed to ::rename and
    // ::mkdir unchanged.
    const QByteArray folder = QFile::encodeName(media) + '/';

    ASSERT_TRUE(TestEnvironment::writeBytesNamed(folder + "caf\xe9.mp4", "12345"));
    ASSERT_TRUE(until([&] { return reports().size() == 1; }));
    // Renaming a.mp4 to a name that is not text adds the second report, and the service hears a
    // DELETE of a.mp4.
    ASSERT_EQ(::rename(folder + "a.mp4", folder + "\xe0.mp4"), 0);
    const QString deleted = nextIndex();
    EXPECT_TRUE(deleted.contains("<FILE ACTION=\"DELETE\" NAME=\"a.mp4\"")) << deleted.toStdString();
    // The file already reported, once renamed to text, goes as a CREATE; its report stays at one.
    ASSERT_EQ(::rename(folder + "caf\xe9.mp4", folder + "cafe.mp4"), 0);
    const QString created = nextIndex();
    EXPECT_TRUE(created.contains("<FILE ACTION=\"CREATE\" NAME=\"cafe.mp4\"")) << created.toStdString();
    ASSERT_EQ(::mkdir(folder + "Liv\xe9", 0755), 0);
    ASSERT_TRUE(TestEnvironment::writeBytesNamed(folder + "Liv\xe9/inside.mp4", "12345"));
    // The folder with a Latin-1 name is reported as the folder itself, and inside.mp4 adds no
    // report of its own: three in all.
    ASSERT_TRUE(until([&] { return reports().size() == 3; }));

    // Every folder compared again from its rows: nothing is reported twice.
    detector.setCommStatus(0);
    // A pause (0) followed by a resume (1) compares every folder against its rows again.
    QTest::qWait(150);
    detector.setCommStatus(1);
    QTest::qWait(500);
    // Bytes that are not text appear escaped as \xNN in the descriptions, and every count is still
    // 1 after the second comparison.
    EXPECT_EQ(reports(),
              QStringList({media + "/caf\\xE9.mp4 x1", media + "/\\xE0.mp4 x1", media + "/Liv\\xE9/ x1"}));
    QSqlQuery live = db->query("select [Filename] from files where [Deleted]=0");
    QStringList names;
    while (live.next())
        names << live.value(0).toString();
    // a.mp4 is deleted and the Latin-1 names never got rows, so cafe.mp4 is the only live row.
    EXPECT_EQ(names, QStringList{"cafe.mp4"});
}

TEST_F(DetectorTest, ExcludedNamesAndAlerts) {
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/~work.tmp", "x");
    TestEnvironment::writeFile(media + "/clip.bad", "x");
    TestEnvironment::writeFile(media + "/.hidden", "x");
    // Exactly one of the three names raises an alert. None of them gets a row or a document.
    ASSERT_TRUE(until([&] { return detector.ExAlerts() == 1; }));
    // The wait gives a late row or request time to appear before the counts are taken.
    QTest::qWait(400);
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 0);
    EXPECT_TRUE(gateway.requestsFor(kIndexUpdate).isEmpty());
}

TEST_F(DetectorTest, ChangesWhilePausedAndWhileStopped) {
    {
        Detector detector;
        start(detector);
        // While the status is 3, changes are not recorded. Setting it back to 1 records the change
        // made in the meantime.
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
    // The missing media folder shows as folder key 1 in FolderChanges, and the list empties once
    // the folder is back.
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
    // The semaphore names the new folder's key. The file that was already there is recorded under
    // FolderKey 2 with no change made to it.
    ASSERT_TRUE(WriteSemaphore(cWorkFolder().SemaphorePath(), kSemAddFolder, "2"));
    ASSERT_TRUE(until([&] { return fileColumn("first.mp3", "key").isValid(); }));
    EXPECT_EQ(fileColumn("first.mp3", "FolderKey").toInt(), 2);
    TestEnvironment::writeFile(second + "/later.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("later.mp3", "key").isValid(); }));
}

// A folder changed by the wizard is sent whole; when its pictures are still being made, the whole folder goes
// once they are, with its quiet files and the pictures' thumbnails.
TEST_F(DetectorTest, WholeFolderWaitingForItsPicturesGoesOnceTheyAreMade) {
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/quiet.mp3", "x");
    ASSERT_FALSE(nextIndex().isEmpty());
    // quiet.mp3 is sent on its own first, so it is no longer new when the whole folder goes.
    ASSERT_TRUE(until([&] { return fileColumn("quiet.mp3", "New") == 0; }));
    const QByteArray costly = test::CostlyPicture(14000, 10000);
    for (int i = 0; i < 4; ++i)
        TestEnvironment::writeFile(media + QStringLiteral("/shot %1.jpg").arg(i), costly);
    // Thumbnails of large pictures are slow, so the wait for the last picture's row allows 30 s.
    ASSERT_TRUE(until([&] { return fileColumn("shot 3.jpg", "New").toInt() == 1; }, 30000));
    // addtoscan set on folder 1, together with the change-folder semaphore, makes the detector
    // send the folder whole.
    ASSERT_TRUE(db->exec("update folders set [addtoscan]=1 where [key]=1"));
    ASSERT_TRUE(WriteSemaphore(cWorkFolder().SemaphorePath(), kSemChangeFolder, "1"));

    // quiet.mp3 is no longer new, so a document naming both it and a picture can only be a
    // whole-folder send.
    const auto whole = [&] {
        for (const test::RecordedRequest& request : gateway.requestsFor(kIndexUpdate)) {
            const QString document = documentOf(request);
            if (document.contains("NAME=\"quiet.mp3\"") && document.contains("NAME=\"shot 3.jpg\""))
                return document;
        }
        return QString();
    };
    // Four large pictures to make thumbnails of: a busy machine takes its time.
    ASSERT_TRUE(until([&] { return !whole().isEmpty(); }, 120000));
    // Each of the four pictures carries ICONTYPE="3" in that document.
    EXPECT_EQ(whole().count("ICONTYPE=\"3\""), 4) << whole().toStdString();
}

// A send that fails in any way goes out again by itself, with no other change made.
TEST_F(DetectorTest, UndeliveredChangeIsSentAgainByItself) {
    const struct {
        const char* what;
        test::GatewayReply reply;
    } failures[] = {
        {"HTTP 500", test::GatewayReply::httpError(500)},
        {"garbage", test::GatewayReply::malformed()},
        {"ERROR reply", test::GatewayReply::errors({"refused"})},
        {"connection closed", test::GatewayReply::closeConnection()},
    };
    Detector detector;
    start(detector);
    int n = 0;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        // More failures than one send makes tries: a whole send fails before one gets through.
        gateway.on(kIndexUpdate, failure.reply, 150);
        const QString name = QStringLiteral("kept %1.mp3").arg(n++);
        TestEnvironment::writeFile(media + "/" + name, "x");
        // New goes 1 then 0 with no further change to the file, so the retry came from the
        // detector alone.
        ASSERT_TRUE(until([&] { return fileColumn(name, "New").toInt() == 1; }));
        ASSERT_TRUE(until([&] { return fileColumn(name, "New").toInt() == 0; }, 20000));
        EXPECT_TRUE(documentOf(gateway.requestsFor(kIndexUpdate).last()).contains(name));
    }
}

// The service cannot be reached at the start: the session is opened again before the change is sent.
TEST_F(DetectorTest, ChangeMadeWhileTheServiceIsDownIsSentOnceItIsBack) {
    // The first three session openings (command 100) end with a closed connection.
    gateway.on(100, test::GatewayReply::closeConnection(), 3);
    Detector detector;
    // On the stepped clock, untilStepping moves time on at each look, so the growing pauses
    // between openings pass quickly.
    detector.setRestClock(steppedClock());
    start(detector);
    TestEnvironment::writeFile(media + "/outage.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("outage.mp3", "New").toInt() == 1; }));
    // A second passes at each look: the session is asked for again at growing pauses.
    ASSERT_TRUE(untilStepping([&] { return fileColumn("outage.mp3", "New").toInt() == 0; }, 20000));
    const QString document = documentOf(gateway.requestsFor(kIndexUpdate).last());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"outage.mp3\"")) << document.toStdString();
}

// Changes recorded and not yet sent when the detector stopped go out after the next start by themselves.
TEST_F(DetectorTest, PendingRowsAreSentAfterAStart) {
    TestEnvironment::writeFile(media + "/left.mp3", "x");
    {
        Detector detector;
        start(detector);
        // The 60 s send delay keeps the row pending while this detector goes out of scope, so
        // nothing is sent.
        detector.setSendDelay(60000);
        ASSERT_TRUE(until([&] { return fileColumn("left.mp3", "New").toInt() == 1; }));
    }
    EXPECT_TRUE(gateway.requestsFor(kIndexUpdate).isEmpty());
    Detector detector;
    start(detector);
    EXPECT_TRUE(nextIndex().contains("NAME=\"left.mp3\""));
}

// A statement that fails while a change is recorded leaves the change pending, not lost.
TEST_F(DetectorTest, ChangeWhoseRecordingFailedIsRecordedLater) {
    // The trigger aborts only the insert of late.mp3, so other.mp3 shows that recording goes on
    // for the rest.
    ASSERT_TRUE(db->exec("create trigger refuse before insert on files when new.Filename='late.mp3' "
                         "begin select raise(abort, 'refused'); end"));
    Detector detector;
    start(detector);
    TestEnvironment::writeFile(media + "/late.mp3", "x");
    TestEnvironment::writeFile(media + "/Live/other.mp3", "x");
    QTest::qWait(400);
    EXPECT_FALSE(fileColumn("late.mp3", "key").isValid());
    // Once the trigger is dropped, late.mp3 is recorded with no new change on disk.
    ASSERT_TRUE(db->exec("drop trigger refuse"));
    ASSERT_TRUE(until([&] { return fileColumn("late.mp3", "key").isValid(); }));
    ASSERT_TRUE(until([&] { return fileColumn("late.mp3", "New").toInt() == 0; }));
    EXPECT_TRUE(fileColumn("other.mp3", "key").isValid());
    // NewItems holds both keys: the delayed one and the one recorded normally.
    EXPECT_EQ(detector.NewItems().size(), 2);
}

// A folder inside another, and the same folder twice: each channel records the files it holds, and
// dropping one leaves the others hearing.
TEST_F(DetectorTest, NestedChannelFoldersEachRecordTheirFiles) {
    const QString inner = media + "/Live";
    QDir().mkpath(inner + "/Deep");
    // Live is inserted before a second copy of media. Together with the fixture's own folder, a
    // file under Live/Deep belongs to folder keys 1, 2 and 3.
    for (const QString& folder : {inner, media})
        ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {folder}));
    Detector detector;
    start(detector);
    // keysOf returns the folder keys of the live rows with that name, in ascending order.
    const auto keysOf = [&](const QString& name) {
        QList<int> keys;
        QSqlQuery rows = db->query("select [FolderKey] from files where [Filename]=? and [Deleted]=0 "
                                   "order by [FolderKey]",
                                   {name});
        while (rows.next())
            keys << rows.value(0).toInt();
        return keys;
    };
    TestEnvironment::writeFile(inner + "/Deep/song.mp3", "x");
    ASSERT_TRUE(until([&] {
        return keysOf("song.mp3") == QList<int>({1, 2, 3});
    })) << keysOf("song.mp3").size();

    // Dropping folder 2 through the semaphore must leave folders 1 and 3 recording later files.
    ASSERT_TRUE(db->exec("delete from folders where [key]=2"));
    ASSERT_TRUE(WriteSemaphore(cWorkFolder().SemaphorePath(), kSemRemoveFolder, "2"));
    QTest::qWait(500);
    TestEnvironment::writeFile(inner + "/Deep/later.mp3", "x");
    ASSERT_TRUE(until([&] { return keysOf("later.mp3") == QList<int>({1, 3}); }));
}

// A folder that keeps changing never keeps the others waiting.
TEST_F(DetectorTest, BusyFolderDoesNotStarveTheOthers) {
    const QString quiet = addFolder("quiet");
    Detector detector;
    start(detector);
    QTimer busy;
    int writes = 0;
    QObject::connect(&busy, &QTimer::timeout,
                     [&] { TestEnvironment::writeFile(media + "/busy.mp3", QByteArray(++writes, 'x')); });
    // A write every 5 ms, each one byte longer, keeps media changing for the whole test.
    busy.start(5);
    QTest::qWait(100);
    TestEnvironment::writeFile(quiet + "/waiting.mp3", "x");
    // The quiet folder's file must be recorded within 2 s despite the busy folder.
    EXPECT_TRUE(until([&] { return fileColumn("waiting.mp3", "key").isValid(); }, 2000));
}

// A link planted under the trigger file's name never has its target written.
TEST_F(DetectorTest, LinkUnderTheTriggerNameLeavesItsTargetAlone) {
    const QString precious = env.path("precious.txt");
    TestEnvironment::writeFile(precious, "keep me");
    // Both links point at a file outside the watched folders. The second folder is added after the
    // start, through the semaphore.
    ASSERT_TRUE(QFile::link(precious, media + "/~~TRIGGER.BRV"));
    const QString second = env.path("second");
    TestEnvironment::writeFile(second + "/first.mp3", "x");
    ASSERT_TRUE(QFile::link(precious, second + "/~~TRIGGER.BRV"));
    TestEnvironment::writeFile(media + "/before.mp3", "x");

    Detector detector;
    start(detector);
    ASSERT_TRUE(until([&] { return fileColumn("before.mp3", "key").isValid(); }));
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {second}));
    ASSERT_TRUE(WriteSemaphore(cWorkFolder().SemaphorePath(), kSemAddFolder, "2"));
    ASSERT_TRUE(until([&] { return fileColumn("first.mp3", "key").isValid(); }));
    // A pause and resume sends the detector through its folder comparison again, with the links in
    // place.
    detector.setCommStatus(0);
    QTest::qWait(150);
    detector.setCommStatus(1);
    QTest::qWait(300);

    QFile target(precious);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // The target keeps its content, and both links remain links.
    EXPECT_EQ(target.readAll(), "keep me");
    EXPECT_TRUE(QFileInfo(media + "/~~TRIGGER.BRV").isSymLink());
    EXPECT_TRUE(QFileInfo(second + "/~~TRIGGER.BRV").isSymLink());
}

TEST_F(DetectorTest, FailedStartLeavesTheDetectorIdleAndQuittable) {
    Detector detector;
    start(detector);
    // With the database moved away, the second StartD fails and fills in its error text.
    QFile::rename(cWorkFolder().PublicPath() + "/brv.mdb", cWorkFolder().PublicPath() + "/moved.mdb");
    QString error;
    EXPECT_FALSE(detector.StartD(&error));
    EXPECT_FALSE(error.isEmpty());
    TestEnvironment::writeFile(media + "/unseen.mp3", "x");
    QTest::qWait(300);
    // After the failed start nothing is recorded, and Quit still ends in stopped.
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
    // Stopping removes the detector's entry from runningpids.
    EXPECT_EQ(db->scalar("select count(*) from runningpids").toInt(), 0);
}

// The tray program may ask the detector to quit while its start still waits for the service.
TEST_F(DetectorTest, QuitDuringAStartLeavesNoProcessEntry) {
    Detector detector;
    detector.setSendDelay(150);
    // The session opening is answered only after 300 ms, and Quit is called the moment the gateway
    // records that request, so the quit lands inside StartD's wait.
    gateway.on(100, test::GatewayReply::protocol().after(300));
    QObject::connect(&gateway, &test::TestGateway::requestRecorded, &detector,
                     [&](const test::RecordedRequest& r) {
                         if (r.command() == 100)
                             detector.Quit();
                     });
    bool stopped = false;
    QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
    EXPECT_TRUE(detector.StartD());
    EXPECT_TRUE(until([&] { return stopped; }, 3000));
    EXPECT_EQ(db->scalar("select count(*) from runningpids").toInt(), 0);
}

// A new file renamed while the document that creates it is on its way: the service, which has it once the
// document arrives, hears of the rename next, not of a second new file.
TEST_F(DetectorTest, RenameWhileTheFileGoesAsNewGoesAsARename) {
    Detector detector;
    start(detector);
    // Each index update is answered only after 1.5 s, which keeps the CREATE document in flight
    // during the rename.
    gateway.on(kIndexUpdate, test::GatewayReply::protocol().after(1500));
    TestEnvironment::writeFile(media + "/n.mp3", "a new song");
    ASSERT_TRUE(until([&] { return !gateway.requestsFor(kIndexUpdate).isEmpty(); }));
    const int key = fileColumn("n.mp3", "key").toInt();
    ASSERT_TRUE(QFile::rename(media + "/n.mp3", media + "/m.mp3"));
    // The rename is recorded as Renamed=1 on the same row while the first document is still
    // unanswered.
    ASSERT_TRUE(until([&] { return fileColumn("m.mp3", "Renamed").toInt() == 1; }));
    ASSERT_TRUE(until([&] { return gateway.requestsFor(kIndexUpdate).size() == 2; }, 10000));

    EXPECT_TRUE(
        documentOf(gateway.requestsFor(kIndexUpdate)[0]).contains("<FILE ACTION=\"CREATE\" NAME=\"n.mp3\""));
    const QString next = documentOf(gateway.requestsFor(kIndexUpdate)[1]);
    // The second document renames the row by the key the service got in the first, instead of
    // creating m.mp3.
    EXPECT_TRUE(next.contains(
        QStringLiteral("<FILE ACTION=\"RENAME\" NAME=\"m.mp3\" EXTENSION=\"MP3\" EXTKEY=\"%1\"").arg(key)))
        << next.toStdString();
    ASSERT_TRUE(until([&] { return fileColumn("m.mp3", "Renamed").toInt() == 0; }));
    // Once the rename is delivered, both flags are clear.
    EXPECT_EQ(fileColumn("m.mp3", "New").toInt(), 0);
}
