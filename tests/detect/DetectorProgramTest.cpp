#include "BusService.h"
#include "DetectorFixture.h"
#include "OutboxDelivery.h"
#include "PeakMemory.h"
#include "PictureFixtures.h"
#include "store/Outbox.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

using namespace brv;

namespace {

const QString kBusName = QStringLiteral("brv_tx_detect.command");

// Starts the program as a session would without any window system: no display and no platform plugin named.
bool startWithoutDisplay(const QString& program) {
    const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    QList<QByteArray> saved;
    for (const char* name : names) {
        saved << qgetenv(name);
        qunsetenv(name);
    }
    const bool started = BusService::ensureStarted(kBusName, program, {}, 10000);
    for (int i = 0; i < saved.size(); ++i) {
        if (!saved[i].isNull())
            qputenv(names[i], saved[i]);
    }
    return started;
}

// The real detector program, started on the session bus as the tray program starts it, with no display,
// against the test gateway.
class DetectorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        test::prepareInstallation(env, gateway, db, media);
        qputenv("BRV_UNATTENDED", "1");
    }

    void TearDown() override {
        if (detector) {
            detector->asyncCall("Quit");
            EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
        }
        qunsetenv("BRV_UNATTENDED");
        qunsetenv("BRV_THUMB_LOG");
    }

    // The detector in a folder of programs of its own, beside the thumbnail helper that fails on purpose and
    // writes every picture it is asked for into the log.
    static void besideFaultyHelper(const QString& programs, const QString& log) {
        ASSERT_TRUE(QDir().mkpath(programs));
        ASSERT_TRUE(QFile::copy(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Detect", programs + "/BRV_Tx_Detect"));
        ASSERT_TRUE(QFile::link(BRV_FAULTY_THUMB, programs + "/BRV_Tx_Thumb"));
        qputenv("BRV_THUMB_LOG", log.toUtf8());
    }

    // Starts the program when it does not run, and has it start detecting.
    void startDetector(const QString& program = QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Detect")) {
        ASSERT_TRUE(startWithoutDisplay(program));
        detector = std::make_unique<QDBusInterface>(kBusName, BusService::objectPath(), kBusName);
        detector->setTimeout(150000);
        // The start opens a session with the gateway of this process, so the call must not block it.
        QDBusPendingCallWatcher start(detector->asyncCall("StartD"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return start.isFinished(); }, 20000));
        ASSERT_FALSE(start.isError()) << start.error().message().toStdString();
        detector->setProperty("CommStatus", 1);
    }

    test::TestEnvironment env;
    test::TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    const QString media = env.path("media");
    std::unique_ptr<QDBusInterface> detector;
};

} // namespace

// A new file reaches the service as CREATE and is offered to the tray program's reads; then the program is
// killed after it recorded a change and before it sent it, and the next start sends that change with no other
// change made.
TEST_F(DetectorProgram, NewFileReachesTheServiceAlsoAcrossAKill) {
    startDetector();
    EXPECT_GT(detector->property("PID").toInt(), 1);

    test::TestEnvironment::writeFile(media + "/arrived.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    QString document = test::documentOf(gateway.requestsFor(112).first());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"arrived.mp3\"")) << document.toStdString();

    QDBusPendingCallWatcher items(detector->asyncCall("NewItems"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.isFinished(); }, 5000));
    const QDBusPendingReply<QList<int>> keys = items;
    ASSERT_EQ(keys.value().size(), 1);

    // The tray program's one read a tick: the lists come along only when they changed since the revision
    // the caller holds.
    const auto state = [&](uint seen) {
        QDBusPendingCallWatcher call(detector->asyncCall("State", seen));
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 5000));
        return QDBusPendingReply<int, int, uint, QList<int>, QList<int>>(call);
    };
    const auto first = state(0);
    EXPECT_EQ(first.argumentAt<0>(), 0) << "no exclusion alert";
    EXPECT_EQ(first.argumentAt<1>(), 0) << "no notice left in the message center";
    EXPECT_EQ(first.argumentAt<3>(), keys.value());
    const uint revision = first.argumentAt<2>();
    const auto same = state(revision);
    EXPECT_EQ(same.argumentAt<2>(), revision);
    EXPECT_TRUE(same.argumentAt<3>().isEmpty());
    detector->call("RemoveNewItem", keys.value().first());
    const auto removed = state(revision);
    EXPECT_NE(removed.argumentAt<2>(), revision);
    EXPECT_TRUE(removed.argumentAt<3>().isEmpty());
    EXPECT_EQ(state(0).argumentAt<3>(), QList<int>());

    test::TestEnvironment::writeFile(media + "/survivor.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return db->scalar("select [New] from files where [Filename]='survivor.mp3'").toInt() == 1; },
        10000));
    const int pid = detector->property("PID").toInt();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    ASSERT_EQ(gateway.requestsFor(112).size(), 1);

    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.requestsFor(112).size() > 1; }, 20000));
    document = test::documentOf(gateway.requestsFor(112).last());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"survivor.mp3\"")) << document.toStdString();
}

namespace {

// How the detector stops watching for a while.
enum class Rest { StoppedAndStartedAgain, PausedAndResumed };

const char* nameOf(Rest rest) {
    return rest == Rest::StoppedAndStartedAgain ? "StoppedAndStartedAgain" : "PausedAndResumed";
}

void PrintTo(Rest rest, std::ostream* os) {
    *os << nameOf(rest);
}

class DetectorProgramRest : public DetectorProgram, public ::testing::WithParamInterface<Rest> {
protected:
    void rest(const std::function<void()>& meanwhile) {
        if (GetParam() == Rest::StoppedAndStartedAgain) {
            detector->asyncCall("Quit");
            ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
            meanwhile();
            startDetector();
            return;
        }
        detector->setProperty("CommStatus", 3);
        meanwhile();
        // Long enough for the paused detector to notice it is paused, so the resume reads the rows anew.
        QTest::qWait(1000);
        detector->setProperty("CommStatus", 1);
    }

    QList<int> liveKeys() {
        QList<int> keys;
        QSqlQuery rows = db->query("select [key] from files where ifnull([deleted],0)=0 order by [key]");
        while (rows.next())
            keys << rows.value(0).toInt();
        return keys;
    }
};

} // namespace

// Files renamed while no detector watched keep their rows: the one with a title keeps it, and two alike
// files renamed at once take one row each.
TEST_P(DetectorProgramRest, FileRenamedMeanwhileKeepsItsRow) {
    startDetector();
    test::TestEnvironment::writeFile(media + "/before.txt", "the one with a title");
    for (const char* twin : {"/twin a.txt", "/twin b.txt"}) {
        test::TestEnvironment::writeFile(media + twin, "alike");
        QFile file(media + twin);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::indexedFiles(gateway.requestsFor(test::kIndexUpdate)).size() == 3 &&
                   db->scalar("select count(*) from files where [new]<>0").toInt() == 0;
        },
        20000));
    const int key = db->scalar("select [key] from files where [Filename]='before.txt'").toInt();
    ASSERT_TRUE(db->exec(
        "update files set [Title]='Harbour at dawn', [Description]='Taken from the pier' where [key]=?",
        {key}));
    const QList<int> keys = liveKeys();
    ASSERT_EQ(keys.size(), 3);
    for (const int item : keys)
        detector->call("RemoveNewItem", item);
    const qsizetype sent = gateway.requestsFor(test::kIndexUpdate).size();
    const qsizetype sessions = gateway.requestsFor(100).size();

    ASSERT_NO_FATAL_FAILURE(rest([&] {
        ASSERT_TRUE(QFile::rename(media + "/before.txt", media + "/after.txt"));
        ASSERT_TRUE(QFile::rename(media + "/twin a.txt", media + "/twin d.txt"));
        ASSERT_TRUE(QFile::rename(media + "/twin b.txt", media + "/twin c.txt"));
    }));

    const auto told = [&] { return test::indexedFiles(gateway.requestsFor(test::kIndexUpdate).mid(sent)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return told().size() >= 3; }, 20000));
    // Both ways open a new session, and with it the rows are read anew.
    EXPECT_GT(gateway.requestsFor(100).size(), sessions) << "the detector kept watching";
    // The twins may have taken either row: alike, they cannot be told apart.
    QStringList said;
    for (const test::IndexedFile& file : told())
        said << QStringLiteral("%1 %2%3").arg(file.action, file.key == key ? "titled " : "", file.name);
    said.sort();
    EXPECT_EQ(said, QStringList({"RENAME titled after.txt", "RENAME twin c.txt", "RENAME twin d.txt"}));
    EXPECT_EQ(liveKeys(), keys);
    EXPECT_EQ(db->scalar("select [Filename] from files where [key]=?", {key}).toString(),
              QString("after.txt"));
    EXPECT_EQ(db->scalar("select [Title] from files where [key]=?", {key}).toString(),
              QString("Harbour at dawn"));
    EXPECT_EQ(db->scalar("select [Description] from files where [key]=?", {key}).toString(),
              QString("Taken from the pier"));
    const QDBusReply<QList<int>> offered = detector->call("NewItems");
    EXPECT_TRUE(offered.value().isEmpty()) << "announced as new media";
}

INSTANTIATE_TEST_SUITE_P(Ways, DetectorProgramRest,
                         ::testing::Values(Rest::StoppedAndStartedAgain, Rest::PausedAndResumed),
                         [](const ::testing::TestParamInfo<Rest>& info) { return nameOf(info.param); });

// A service that takes the change index and never answers holds back only the sending: a file made meanwhile
// has its row at once, and a quit ends the program at once, with every change still pending for the next run.
TEST_F(DetectorProgram, StalledSendKeepsRecordingAndQuits) {
    gateway.on(112, test::GatewayReply::noReply(), test::TestGateway::Always);
    startDetector();
    const auto pending = [&](const char* name) {
        return db->scalar("select [New] from files where [Filename]=?", {QString::fromLatin1(name)})
                   .toInt() == 1;
    };

    test::TestEnvironment::writeFile(media + "/before.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    test::TestEnvironment::writeFile(media + "/during.mp3", "12345");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending("during.mp3"); }, 1000));

    detector->asyncCall("Quit");
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 15000));
    detector.reset();
    EXPECT_EQ(gateway.requestsFor(112).size(), 1);
    EXPECT_TRUE(pending("before.mp3"));
    EXPECT_TRUE(pending("during.mp3"));
}

// The service forgets its sessions, as after a restart, and opens no new one for its first three askings:
// the detector's next change goes once in the dead session, then waits for a new one and goes in it. The
// program asks at its own growing pauses (up to 8 s after the third refusal), so this takes a while.
TEST_F(DetectorProgram, ChangeGoesInANewSessionOnceTheServiceForgotItsOwn) {
    startDetector();
    test::TestEnvironment::writeFile(media + "/first.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int dead = gateway.openSessions().first();
    const qsizetype before = gateway.requests().size();
    gateway.forgetSessions();
    gateway.on(100, test::GatewayReply::errors({"Service starting"}), 3);

    test::TestEnvironment::writeFile(media + "/second.mp3", "12345");
    const auto delivered = [&] {
        const QList<test::RecordedRequest> sent = gateway.requestsFor(112);
        return sent.size() > 1 && test::documentOf(sent.last()).contains("NAME=\"second.mp3\"") &&
               gateway.isSessionOpen(test::sessionsNamed({sent.last()}).first());
    };
    ASSERT_TRUE(QTest::qWaitFor(delivered, 90000));
    // Nothing more goes in the dead session a while later either.
    QTest::qWait(1500);
    const QList<test::RecordedRequest> after = gateway.requests().mid(before);
    const QList<int> sessions = test::sessionsNamed(after);
    QByteArray sent;
    for (const test::RecordedRequest& request : after)
        sent += request.target + '\n';
    EXPECT_EQ(sessions.count(dead), 1) << sent.constData();
    EXPECT_FALSE(sessions.contains(0)) << sent.constData();
    EXPECT_EQ(gateway.requestsFor(100).size(), 5) << "the start's session, three refused, the new one:\n"
                                                  << sent.constData();
    EXPECT_EQ(gateway.openSessions().size(), 1);
}

namespace {

// The ICONTYPE of every file the documents name, by file name; the last document's word counts.
QMap<QString, QString> iconTypes(const QList<test::RecordedRequest>& requests) {
    static const QRegularExpression file(
        QStringLiteral("<FILE [^>]*NAME=\"([^\"]*)\"[^>]*ICONTYPE=\"(\\d)\""));
    QMap<QString, QString> types;
    for (const test::RecordedRequest& request : requests) {
        QRegularExpressionMatchIterator it = file.globalMatch(test::documentOf(request));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            types[match.captured(1)] = match.captured(2);
        }
    }
    return types;
}

} // namespace

// Pictures in a watched folder that no decoder should be trusted with: bombs of every format, pictures that
// are not what their name says, cut short or damaged, and pictures on which the decoder crashes or takes all
// the memory it may. The detector runs here beside a thumbnail helper that fails on purpose on the last two.
// It stays small and running, every such file arrives with its type icon, and a failed picture is not tried
// again by the next start.
TEST_F(DetectorProgram, PicturesNoDecoderIsTrustedWithCostTheirThumbnailOnly) {
    const QString programs = env.path("programs");
    const QString log = env.path("asked.log");
    ASSERT_NO_FATAL_FAILURE(besideFaultyHelper(programs, log));

    QStringList bad;
    for (const test::PictureCase& picture : test::PicturesWithoutThumbnail()) {
        test::TestEnvironment::writeFile(media + "/" + picture.Name, picture.Bytes);
        bad << picture.Name;
    }
    for (const char* name : {"crash.jpg", "hog.png"}) {
        test::TestEnvironment::writeFile(media + "/" + name,
                                         test::RealPicture(QString(name).section('.', -1)));
        bad << name;
    }
    test::TestEnvironment::writeFile(media + "/photo.jpg", test::RealPicture("jpg", 4000, 3000));

    startDetector(programs + "/BRV_Tx_Detect");
    const int pid = detector->property("PID").toInt();
    ASSERT_GT(pid, 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return iconTypes(gateway.requestsFor(112)).size() == bad.size() + 1; }, 120000))
        << iconTypes(gateway.requestsFor(112)).size();
    const QMap<QString, QString> types = iconTypes(gateway.requestsFor(112));
    for (const QString& name : bad)
        EXPECT_EQ(types.value(name), "2") << name.toStdString();
    EXPECT_EQ(types.value("photo.jpg"), "3");
    EXPECT_EQ(detector->property("PID").toInt(), pid) << "the detector was started again";
    const qint64 peak = test::PeakMemory(pid) / (1024 * 1024);
    std::printf("detector peak memory: %lld MiB\n", static_cast<long long>(peak));
    EXPECT_LT(peak, 200) << "a picture was decoded in the detector";

    // The next start meets the failed pictures again as renamed: the helper is not asked for them, while a
    // good picture is made again.
    detector->asyncCall("Quit");
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    QFile::remove(log);
    ASSERT_TRUE(
        db->exec("update files set [Renamed]=1 where [Filename] in ('crash.jpg', 'hog.png', 'photo.jpg')"));
    const qsizetype sent = gateway.requestsFor(112).size();
    startDetector(programs + "/BRV_Tx_Detect");
    // A new file has the detector send, and the rows flagged meanwhile go with it.
    test::TestEnvironment::writeFile(media + "/notes.txt", "text");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return iconTypes(gateway.requestsFor(112).mid(sent)).contains("notes.txt"); }, 60000));
    const QMap<QString, QString> again = iconTypes(gateway.requestsFor(112).mid(sent));
    EXPECT_EQ(again.value("crash.jpg"), "2");
    EXPECT_EQ(again.value("hog.png"), "2");
    EXPECT_EQ(again.value("photo.jpg"), "3");
    QFile asked(log);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    const QStringList askedFor = QString::fromUtf8(asked.readAll()).split('\n');
    EXPECT_TRUE(askedFor.contains(media + "/photo.jpg"));
    EXPECT_FALSE(askedFor.contains(media + "/crash.jpg"));
    EXPECT_FALSE(askedFor.contains(media + "/hog.png"));
}

namespace {

// How long the tray program's reads of the detector may take at most: its tick reads every 500 ms and gives
// up after 400 ms.
constexpr qint64 kReadInTimeMs = 400;

// Reads the detector's State every 500 ms, as the tray program does, and keeps how long each read took. The
// reads are made and timed on a thread of their own: the test's thread meanwhile parses every document sent,
// and its own waits would count as the detector's.
class StateReads {
public:
    StateReads() {
        m_reader = std::jthread([this](std::stop_token stop) {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            std::mutex wait;
            std::unique_lock lock(wait);
            std::condition_variable_any tick;
            while (!stop.stop_requested()) {
                QDBusMessage ask = QDBusMessage::createMethodCall(kBusName, BusService::objectPath(),
                                                                  kBusName, QStringLiteral("State"));
                ask << 0u;
                QElapsedTimer took;
                took.start();
                const QDBusMessage answer = bus.call(ask, QDBus::Block, kGiveUpMs);
                m_reads.push_back({took.elapsed(), answer.type() != QDBusMessage::ReplyMessage});
                tick.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
            }
        });
    }

    // Asks no more; what follows reads what was kept.
    void stop() {
        m_reader.request_stop();
        m_reader.join();
    }
    qsizetype reads() const { return qsizetype(m_reads.size()); }
    qsizetype failures() const { return std::ranges::count_if(m_reads, &Read::Failed); }
    qint64 slowestMs() const { return m_reads.empty() ? 0 : std::ranges::max(m_reads, {}, &Read::Took).Took; }

private:
    static constexpr int kGiveUpMs = 5000;
    struct Read {
        qint64 Took = 0;
        bool Failed = false;
    };
    std::vector<Read> m_reads;
    std::jthread m_reader;
};

// Whether a document of the requests names the file.
bool named(const QList<test::RecordedRequest>& requests, const QString& name) {
    for (const test::RecordedRequest& request : requests) {
        if (test::documentOf(request).contains(QStringLiteral("NAME=\"%1\"").arg(name)))
            return true;
    }
    return false;
}

// Whether a thumbnail helper started from the folder still runs.
bool helperRunsFrom(const QString& folder) {
    const QByteArray program = (folder + "/BRV_Tx_Thumb").toUtf8();
    for (QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
        QFile cmdline(it.next() + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(program + '\0'))
            return true;
    }
    return false;
}

// Keeps a document of the media folder, as the wizard does, and lets go of it to the detector.
qint64 keepForDetector(DbConnection& db, const QString& document) {
    QString error;
    Outbox outbox(db);
    const qint64 key = outbox.KeepDocument(1, document, {}, error);
    EXPECT_NE(key, 0) << error.toStdString();
    outbox.Release(key);
    return key;
}

QStringList documentsSent(const test::TestGateway& gateway) {
    QStringList documents;
    for (const test::RecordedRequest& request : gateway.requestsFor(test::kIndexUpdate))
        documents << test::documentOf(request);
    return documents;
}

} // namespace

// A folder of pictures that are legal but take seconds each to decode. While their thumbnails are made, the
// detector answers every read of the tray program in time, and the changes of another folder, made with them
// and while they are made, go out in their usual time; the pictures follow with their thumbnails.
TEST_F(DetectorProgram, CostlyPicturesHoldNeitherTheBusNorAnotherFolder) {
    const QString other = env.path("other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {other}));
    constexpr int kPictures = 16;
    const QByteArray costly = test::CostlyPicture(14000, 10000);
    for (int i = 0; i < kPictures; ++i)
        test::TestEnvironment::writeFile(media + QStringLiteral("/costly %1.jpg").arg(i), costly);
    test::TestEnvironment::writeFile(other + "/with.mp3", "12345");

    startDetector();
    StateReads reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(gateway.requestsFor(112), "with.mp3"); }, 15000));
    EXPECT_FALSE(named(gateway.requestsFor(112), "costly 0.jpg")) << "the pictures were made in no time";

    QElapsedTimer made;
    made.start();
    test::TestEnvironment::writeFile(other + "/meanwhile.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(gateway.requestsFor(112), "meanwhile.mp3"); }, 20000));
    // The send waits 5 s after the last change.
    EXPECT_LT(made.elapsed(), 8000) << "the change waited for the pictures";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return iconTypes(gateway.requestsFor(112)).size() == kPictures + 2; }, 90000));
    const QMap<QString, QString> types = iconTypes(gateway.requestsFor(112));
    for (int i = 0; i < kPictures; ++i)
        EXPECT_EQ(types.value(QStringLiteral("costly %1.jpg").arg(i)), "3") << i;
    reads.stop();
    std::printf("slowest of %lld reads: %lld ms\n", static_cast<long long>(reads.reads()),
                static_cast<long long>(reads.slowestMs()));
    EXPECT_GT(reads.reads(), 10);
    EXPECT_EQ(reads.failures(), 0);
    EXPECT_LE(reads.slowestMs(), kReadInTimeMs);
}

// A thumbnail helper that never answers: while it stalls, the detector answers the tray program's reads, a
// pause and a resume at once, sends the changes of the other files, and a quit ends it in a moment, with the
// helper and the picture still pending for the next run.
TEST_F(DetectorProgram, StalledHelperHoldsNeitherTheBusNorAQuit) {
    const QString programs = env.path("programs");
    const QString log = env.path("asked.log");
    ASSERT_NO_FATAL_FAILURE(besideFaultyHelper(programs, log));
    const QString other = env.path("other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {other}));
    test::TestEnvironment::writeFile(media + "/stall.jpg", test::RealPicture("jpg"));
    test::TestEnvironment::writeFile(other + "/with.mp3", "12345");

    startDetector(programs + "/BRV_Tx_Detect");
    StateReads reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(gateway.requestsFor(112), "with.mp3"); }, 15000));
    const auto asked = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("stall.jpg");
    };
    ASSERT_TRUE(QTest::qWaitFor(asked, 10000));
    for (const int status : {3, 1}) {
        QElapsedTimer told;
        told.start();
        detector->setProperty("CommStatus", status);
        EXPECT_LE(told.elapsed(), kReadInTimeMs) << status;
    }
    test::TestEnvironment::writeFile(other + "/meanwhile.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(gateway.requestsFor(112), "meanwhile.mp3"); }, 15000));
    EXPECT_TRUE(helperRunsFrom(programs));

    reads.stop();
    QElapsedTimer quitting;
    quitting.start();
    detector->asyncCall("Quit");
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 15000));
    EXPECT_LT(quitting.elapsed(), 3000);
    detector.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !helperRunsFrom(programs); }, 2000)) << "the helper was left";
    EXPECT_FALSE(named(gateway.requestsFor(112), "stall.jpg"));
    EXPECT_EQ(db->scalar("select [New] from files where [Filename]='stall.jpg'").toInt(), 1);
    EXPECT_GT(reads.reads(), 4);
    EXPECT_EQ(reads.failures(), 0);
    EXPECT_LE(reads.slowestMs(), kReadInTimeMs);
}

// The service takes a kept channel while another program holds the database's write lock, and goes on
// holding it: Quit ends the program within moments, and the next one settles the channel without sending it
// again.
TEST_F(DetectorProgram, QuitWhileTheDatabaseStaysHeldAfterAnAnswerEndsAtOnceAndSendsNothingTwice) {
    const qint64 key = keepForDetector(*db, "<KEPT/>");
    DbConnection other(db->path());
    std::unique_ptr<DbConnection::Transaction> writer;
    QObject::connect(&gateway, &test::TestGateway::requestRecorded,
                     [&](const test::RecordedRequest& request) {
                         if (request.command() == test::kIndexUpdate && !writer)
                             writer = std::make_unique<DbConnection::Transaction>(other);
                     });
    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer != nullptr; }, 20000));
    ASSERT_TRUE(writer->isActive());
    // The detector tries to settle meanwhile.
    QTest::qWait(1500);

    QElapsedTimer took;
    took.start();
    detector->asyncCall("Quit");
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 20000));
    EXPECT_LT(took.elapsed(), 5000) << "the quit waited for the database";
    detector.reset();
    EXPECT_TRUE(QFile::exists(OutboxAnsweredPath(db->path(), key)));
    writer.reset();
    EXPECT_EQ(Outbox(*db).Waiting().size(), 1u);

    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox(*db).Waiting().empty(); }, 20000));
    QTest::qWait(500);
    EXPECT_EQ(documentsSent(gateway), QStringList{"<KEPT/>"});
    EXPECT_FALSE(QFile::exists(OutboxAnsweredPath(db->path(), key)));
}

// The outbox's lock file cannot be used (a directory stands at its path, which not even root can lock): what
// the wizard kept reaches the service all the same, each entry once, the error log names the cause, and the
// user finds one notice, also after a restart.
TEST_F(DetectorProgram, KeptChannelsGoOnceAndAreToldWhenTheLockFileCannotBeUsed) {
    const QString lockFile = OutboxLockPath(db->path());
    ASSERT_TRUE(QDir().mkpath(lockFile));
    keepForDetector(*db, "<FIRST/>");
    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox(*db).Waiting().empty(); }, 20000));

    detector->asyncCall("Quit");
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    keepForDetector(*db, "<SECOND/>");
    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox(*db).Waiting().empty(); }, 20000));
    QTest::qWait(500);

    EXPECT_EQ(documentsSent(gateway), (QStringList{"<FIRST/>", "<SECOND/>"}));
    EXPECT_EQ(db->scalar("select count(*) from messages where [id]=?", {OutboxDelivery::UnusableLockNotice})
                  .toInt(),
              1);
    EXPECT_GE(db->scalar("select count(*) from errorlog where [description] like ?",
                         {"%" + lockFile + "%Is a directory%"})
                  .toInt(),
              1);
}
