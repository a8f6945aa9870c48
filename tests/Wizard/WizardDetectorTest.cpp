// The wizard and the real detector program against one service, as they run side by side: what the wizard
// could not send reaches the service through the detector, whole and once.
#include "BusService.h"
#include "ChannelRemoval.h"
#include "ChannelSend.h"
#include "ChildProcess.h"
#include "FolderPreparation.h"
#include "IndexFixture.h"
#include "NewMediaWizard.h"
#include "OutboxDelivery.h"
#include "OutboxSender.h"
#include "RunChannelWizard.h"
#include "RunningDetector.h"
#include "WizardFixture.h"
#include "WizardMain.h"
#include "cConnect.h"
#include "store/Database.h"
#include "store/Outbox.h"
#include "store/WizardHolds.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;
using namespace brv::test;

namespace {

using namespace std::chrono_literals;

const QString kInvitations = QStringLiteral("a@x.test|S;b@x.test|");

// The requests of a command from that place in the gateway's record on.
QList<RecordedRequest> requestsFrom(const TestGateway& gateway, qsizetype from, int command) {
    QList<RecordedRequest> found;
    const QList<RecordedRequest>& all = gateway.requests();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].command() == command)
            found << all[i];
    }
    return found;
}

// A child that holds what it took says so and stays until it is killed.
[[noreturn]] void StayHeld() {
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

enum class ChannelKind { New, Modified };
enum class Detector { Running, KilledAndStarted };

// A channel finished in the wizard while the service refuses every content index, and the real detector
// beside it.
class KeptChannel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        qputenv("BRV_UNATTENDED", "1");
        folder = fx.Folder("trip");
        WizardFixture::Write(folder + "/beach.jpg", Picture(64, 48, "JPG"));
        WizardFixture::Write(folder + "/song.mp3", "a song");
        ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
        ASSERT_TRUE(detector.start());
    }
    void TearDown() override { qunsetenv("BRV_UNATTENDED"); }

    // The folder's rows as the wizard leaves them at Finish: scanned by the wizard's own preparation, so they
    // agree with the files on the disk; a changed channel was netcast before.
    void prepare(ChannelKind kind) {
        QString path = folder;
        bool isNew = false;
        key = FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(path, isNew);
        ASSERT_GT(key, 0);
        beach = fx.db().scalar("select [key] from files where [filename]='beach.jpg'").toInt();
        song = fx.db().scalar("select [key] from files where [filename]='song.mp3'").toInt();
        if (kind == ChannelKind::Modified) {
            fx.db().exec("update files set [new]=0, [changed]=0, [renamed]=0, [wizardchange]=0");
            fx.db().exec("update folders set [new]=0");
        }
        fx.db().exec("update files set [title]='Song', [wizardchange]=1 where [key]=?", {song});
        fx.Insert("channels",
                  {{"FolderKey", key}, {"Title", "Trip"}, {"InvitationList", kInvitations}, {"Changed", 1}});
        values.WebItems = {cVirtualItem{0, "Site", "About us", "http://example.test/about", 1, 0, false}};
        values.TokenPath = folder + "/beach.jpg";
        values.TokenType = TokenType::TokenMediaItem;
    }

    // Finish, with the service refusing every content index past the send's (short) deadline: the body of
    // the document the wizard tried to send.
    QByteArray finishUnsent() {
        fx.gateway.on(112, GatewayReply::httpError(500), TestGateway::Always);
        ChannelSend send(fx.program().context(), *fx.program().Connect(), 75);
        send.setDeadline(20s);
        send.setClock([this] { return now; }, [this](std::chrono::milliseconds pause) { now += pause; });
        EXPECT_FALSE(send.SendChannelInfo(key, folder, values));
        EXPECT_TRUE(fx.Titles().contains("CHANNEL NOT SENT YET"));
        const QList<RecordedRequest> tries = fx.gateway.requestsFor(112);
        EXPECT_FALSE(tries.isEmpty());
        wizardTries = tries.size();
        return tries.isEmpty() ? QByteArray() : tries.first().body;
    }

    // Lets the detector take the channel over and be refused too.
    bool detectorRefused() {
        return fx.gateway.waitUntil([&] { return fx.gateway.requestsFor(112).size() > wizardTries; }, 30000);
    }

    WizardFixture fx;
    RunningDetector detector;
    QString folder;
    qint32 key = 0;
    qint32 beach = 0;
    qint32 song = 0;
    ChannelWizardValues values;
    std::chrono::milliseconds now{0};
    qsizetype wizardTries = 0;
};

class KeptChannelWhole : public KeptChannel,
                         public ::testing::WithParamInterface<std::tuple<ChannelKind, Detector>> {};

} // namespace

// The document the wizard built reaches the service once, byte for byte, with no new file change needed; the
// invitations it carried are then taken as sent, and a file changed while it waited follows it, once.
TEST_P(KeptChannelWhole, ReachesTheServiceOnceAsTheWizardBuiltIt) {
    const auto [kind, restart] = GetParam();
    prepare(kind);
    const QByteArray body = finishUnsent();
    ASSERT_FALSE(body.isEmpty());
    for (const RecordedRequest& tried : fx.gateway.requestsFor(112))
        EXPECT_EQ(tried.body, body);
    EXPECT_EQ(fx.Count("select count(*) from outbox"), 1);
    ASSERT_TRUE(detectorRefused());

    // A file changes while the channel waits: a new one in a new channel, an edited one in a changed one.
    const QString late = kind == ChannelKind::New ? QStringLiteral("late.mp3") : QStringLiteral("song.mp3");
    WizardFixture::Write(folder + "/" + late, "a longer song than before");
    const QString recorded =
        kind == ChannelKind::New
            ? QStringLiteral("select count(*) from files where [filename]='late.mp3'")
            : QStringLiteral("select count(*) from files where [filename]='song.mp3' and "
                             "ifnull([changed],0)<>0");
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return fx.Count(recorded) == 1; }, 10000));
    if (restart == Detector::KilledAndStarted) {
        ASSERT_TRUE(detector.killHard());
        ASSERT_TRUE(detector.start());
    }

    const qsizetype mended = fx.gateway.requests().size();
    fx.gateway.forgetRules();
    const auto lateSent = [&] {
        const QList<RecordedRequest> taken = requestsFrom(fx.gateway, mended, 112);
        return std::count_if(taken.cbegin(), taken.cend(), [&](const RecordedRequest& request) {
            return postedDocument(request).contains("NAME=\"" + late + "\"") && request.body != body;
        });
    };
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return lateSent() > 0; }, 60000));
    // Nothing more comes for a while.
    fx.gateway.waitUntil([] { return false; }, 6500);

    const QList<RecordedRequest> taken = requestsFrom(fx.gateway, mended, 112);
    ASSERT_GE(taken.size(), 2);
    EXPECT_EQ(taken.first().body, body) << "the channel comes first, as the wizard built it";
    EXPECT_EQ(
        std::count_if(taken.cbegin(), taken.cend(), [&](const RecordedRequest& r) { return r.body == body; }),
        1);
    EXPECT_EQ(lateSent(), 1);
    const QString document = postedDocument(taken.first());
    const QString action = kind == ChannelKind::New ? "CREATE" : "MODIFY";
    EXPECT_TRUE(document.contains("<FOLDER ACTION=\"" + action + "\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("<WEBITEM")) << document.toStdString();
    EXPECT_TRUE(document.contains("<TOKEN")) << document.toStdString();
    EXPECT_TRUE(document.contains("INVITELIST=\"" + kInvitations + "\"")) << document.toStdString();
    for (qsizetype i = 1; i < taken.size(); ++i)
        EXPECT_FALSE(postedDocument(taken[i]).contains("|S")) << "no invitation goes out twice";

    EXPECT_TRUE(fx.gateway.waitUntil([&] { return fx.Count("select count(*) from outbox") == 0; }, 5000));
    EXPECT_EQ(fx.Value("channels", "InvitationList", 1).toString(), "a@x.test;b@x.test");
    EXPECT_EQ(fx.Value("files", "WizardChange", song).toInt(), 0);
    EXPECT_EQ(fx.Value("files", "New", beach).toInt(), 0);
    EXPECT_EQ(fx.Value("folders", "New", key).toInt(), 0);
    EXPECT_EQ(fx.Value("channels", "Changed", 1).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, KeptChannelWhole,
                         ::testing::Combine(::testing::Values(ChannelKind::New, ChannelKind::Modified),
                                            ::testing::Values(Detector::Running, Detector::KilledAndStarted)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ChannelKind::New ? "New"
                                                                                            : "Modified") +
                                    (std::get<1>(info.param) == Detector::Running ? ""
                                                                                  : "AcrossADetectorCrash");
                         });

namespace {

class KeptRemoval : public KeptChannel, public ::testing::WithParamInterface<Detector> {};

} // namespace

// The user removes the channel while its document waits and the service still refuses: the document never
// goes, the removal does once the service answers.
TEST_P(KeptRemoval, ARemovalWhileTheChannelWaitsGoesAndTheChannelNever) {
    prepare(ChannelKind::New);
    const QByteArray body = finishUnsent();
    ASSERT_TRUE(detectorRefused());

    fx.gateway.on(120, GatewayReply::httpError(503), TestGateway::Always);
    RunRemoveChannel(fx.program(), key);
    EXPECT_TRUE(fx.Titles().contains(kRemovalNotSentTitle));
    EXPECT_EQ(fx.Count("select count(*) from outbox where [kind]=2 and [folderkey]=?", {key}), 1);
    EXPECT_EQ(fx.Count("select count(*) from outbox where [kind]=1"), 0);
    if (GetParam() == Detector::KilledAndStarted) {
        ASSERT_TRUE(detector.killHard());
        ASSERT_TRUE(detector.start());
    }

    const qsizetype mended = fx.gateway.requests().size();
    fx.gateway.forgetRules();
    ASSERT_TRUE(
        fx.gateway.waitUntil([&] { return !requestsFrom(fx.gateway, mended, 120).isEmpty(); }, 60000));
    fx.gateway.waitUntil([] { return false; }, 6500);

    const QList<RecordedRequest> deletions = requestsFrom(fx.gateway, mended, 120);
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions.first().queryValue("k"), QByteArray::number(key));
    for (const RecordedRequest& update : requestsFrom(fx.gateway, mended, 112))
        EXPECT_NE(update.body, body) << "the removed channel is not created";
    EXPECT_EQ(fx.Count("select count(*) from outbox"), 0);
}

// The outbox's lock file cannot be used (a directory stands at its path): the channel the wizard could not
// send is kept all the same and reaches the service through the detector once, and the user is told once.
TEST_F(KeptChannel, GoesOnceWhenTheLockFileCannotBeUsed) {
    ASSERT_TRUE(QDir().mkpath(OutboxLockPath(fx.db().path())));
    prepare(ChannelKind::New);
    const QByteArray body = finishUnsent();
    ASSERT_FALSE(body.isEmpty());
    EXPECT_EQ(fx.Count("select count(*) from outbox"), 1) << "kept though it cannot be locked";
    ASSERT_TRUE(detectorRefused());

    const qsizetype mended = fx.gateway.requests().size();
    fx.gateway.forgetRules();
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return fx.Count("select count(*) from outbox") == 0; }, 60000));
    fx.gateway.waitUntil([] { return false; }, 6500);
    const QList<RecordedRequest> taken = requestsFrom(fx.gateway, mended, 112);
    EXPECT_EQ(
        std::count_if(taken.cbegin(), taken.cend(), [&](const RecordedRequest& r) { return r.body == body; }),
        1);
    EXPECT_EQ(fx.Count("select count(*) from messages where [id]=?", {OutboxDelivery::UnusableLockNotice}),
              1);
    EXPECT_EQ(fx.Value("channels", "InvitationList", 1).toString(), "a@x.test;b@x.test");
}

INSTANTIATE_TEST_SUITE_P(Ways, KeptRemoval, ::testing::Values(Detector::Running, Detector::KilledAndStarted),
                         [](const auto& info) {
                             return info.param == Detector::Running ? "DetectorRunning"
                                                                    : "AcrossADetectorCrash";
                         });

// The wizard's process sends the channel from a folder of this test's environment, until it is killed.
BRV_TEST_CHILD(ChannelSendingWizard) {
    QString error;
    const std::unique_ptr<WizardProgram> program = WizardProgram::Start(error);
    if (!program || program->ConnectWizardSession() != 0)
        return 2;
    ChannelSend send(program->context(), *program->Connect(), 75);
    send.SendChannelInfo(args.value(0).toInt(), args.value(1), {});
    return 0;
}

// The wizard is ended in the middle of its tries, by a crash or by the user: the channel it kept is the
// detector's once the wizard has gone, and reaches the service once it answers.
TEST_F(KeptChannel, AWizardEndedDuringItsTriesLeavesItsChannelToTheDetector) {
    prepare(ChannelKind::New);
    fx.gateway.on(112, GatewayReply::httpError(500), TestGateway::Always);
    const std::unique_ptr<QProcess> wizard =
        startChild("ChannelSendingWizard", {QString::number(key), folder});
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return !fx.gateway.requestsFor(112).isEmpty(); }, 20000));
    const QByteArray body = fx.gateway.requestsFor(112).first().body;
    wizard->kill();
    wizard->waitForFinished();

    const qsizetype mended = fx.gateway.requests().size();
    fx.gateway.forgetRules();
    ASSERT_TRUE(
        fx.gateway.waitUntil([&] { return !requestsFrom(fx.gateway, mended, 112).isEmpty(); }, 60000));
    EXPECT_EQ(requestsFrom(fx.gateway, mended, 112).first().body, body);
    EXPECT_TRUE(fx.gateway.waitUntil([&] { return fx.Count("select count(*) from outbox") == 0; }, 5000));
    EXPECT_EQ(fx.Value("channels", "InvitationList", 1).toString(), "a@x.test;b@x.test");
}

// The service stops before Finish and stays away past the send's deadline: the user is told, and once a new
// service answers on the same address the detector delivers the channel by itself, with no file changed.
TEST(WizardAndDetector, AChannelTheServiceMissedReachesItThroughTheDetector) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    qputenv("BRV_UNATTENDED", "1");
    WizardFixture fx;
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/fresh.mp3");
    const qint32 key = fx.AddFolderRow(folder);
    // The wizard holds the channel's rows, as it does from their preparation on.
    QString error;
    ASSERT_NE(WizardHolds(fx.db()).HoldFolder(key, false, error), 0) << error.toStdString();
    const qint32 file = fx.AddFileRow(key, folder + "/fresh.mp3", {{"New", 1}, {"WizardChange", 1}});
    fx.Insert("channels", {{"FolderKey", key}, {"Title", "Trip"}, {"InvitationList", "a@x.test|S"}});
    ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
    RunningDetector detector;
    ASSERT_TRUE(detector.start());

    // The tray program sees the service go and pauses the detector.
    fx.gateway.goAway();
    ASSERT_TRUE(detector.setCommStatus(0));
    ChannelSend send(fx.program().context(), *fx.program().Connect(), 75);
    send.setDeadline(3s);
    std::chrono::milliseconds now{0};
    send.setClock([&] { return now; }, [&](std::chrono::milliseconds pause) { now += pause; });
    EXPECT_FALSE(send.SendChannelInfo(key, folder, {}));
    const auto& shown = fx.prompter().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "CHANNEL NOT SENT YET");
    EXPECT_TRUE(fx.gateway.requestsFor(112).isEmpty());
    EXPECT_EQ(fx.Value("files", "New", file).toInt(), 1);

    // A new service on the same address, which knows none of the old sessions.
    fx.gateway.forgetSessions();
    ASSERT_TRUE(fx.gateway.comeBack());
    ASSERT_TRUE(detector.setCommStatus(1));
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return !fx.gateway.requestsFor(112).isEmpty(); }, 30000));
    const QString document = postedDocument(fx.gateway.requestsFor(112).first());
    EXPECT_TRUE(document.contains("<FOLDER ACTION=\"NONE\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("SOURCE=\"BRVWIZARD\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"fresh.mp3\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("INVITELIST=\"a@x.test|S\"")) << document.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fx.Value("files", "New", file).toInt() == 0; }, 10000));
    EXPECT_EQ(fx.Value("channels", "InvitationList", 1).toString(), "a@x.test");
    qunsetenv("BRV_UNATTENDED");
}

// Another program holds the shared database's write lock from before the service's answer to the kept
// channel until well after it: the detector settles the channel once the lock is let go, and the service
// hears of it, and is asked for its invitations, once.
TEST_F(KeptChannel, AChannelTheServiceTookWhileTheDatabaseWasHeldGoesOnce) {
    prepare(ChannelKind::New);
    const QByteArray body = finishUnsent();
    ASSERT_FALSE(body.isEmpty());
    ASSERT_TRUE(detectorRefused());

    DbConnection other(fx.db().path());
    std::unique_ptr<DbConnection::Transaction> writer;
    bool armed = false;
    bool held = false;
    // Ends the watch with the test's own variables: the gateway outlives them.
    const QObject watch;
    QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &watch, [&](const RecordedRequest& request) {
        if (!armed || writer || request.command() != 112)
            return;
        writer = std::make_unique<DbConnection::Transaction>(other);
        held = writer->isActive();
        QTimer::singleShot(8000, &watch, [&] { writer.reset(); });
    });
    const qsizetype mended = fx.gateway.requests().size();
    armed = true;
    fx.gateway.forgetRules();
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return fx.Count("select count(*) from outbox") == 0; }, 60000));
    EXPECT_TRUE(held);
    EXPECT_TRUE(writer == nullptr) << "settled only once the lock was let go";
    fx.gateway.waitUntil([] { return false; }, 6500);

    const QList<RecordedRequest> taken = requestsFrom(fx.gateway, mended, 112);
    EXPECT_EQ(
        std::count_if(taken.cbegin(), taken.cend(), [&](const RecordedRequest& r) { return r.body == body; }),
        1);
    for (const RecordedRequest& request : taken)
        EXPECT_FALSE(postedDocument(request).contains("|S") && request.body != body);
    EXPECT_EQ(fx.Value("channels", "InvitationList", 1).toString(), "a@x.test;b@x.test");
}

// Another program that takes a kept entry and holds it until it is killed.
BRV_TEST_CHILD(OutboxHolder) {
    QString error;
    const std::unique_ptr<DbConnection> db = OpenDatabase(cWorkFolder().PublicPath(), error);
    if (!db || !Outbox(*db).Take(args.value(0).toLongLong()))
        return 1;
    StayHeld();
}

// A kept entry is held exactly as long as its holder lives: neither the wizard, whose clock runs on for ten
// hours, nor the detector sends it meanwhile; once the holder is killed, the detector delivers it, once.
TEST_F(KeptChannel, AKeptEntryGoesOnlyOnceItsHolderHasDied) {
    prepare(ChannelKind::New);
    QString error;
    Outbox outbox(fx.db());
    const qint64 kept = outbox.KeepDocument(key, "<HELD/>", {}, error);
    ASSERT_NE(kept, 0) << error.toStdString();
    outbox.Release(kept);
    const std::unique_ptr<QProcess> holder = startChild("OutboxHolder", {QString::number(kept)});
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    ASSERT_EQ(holder->readLine().trimmed(), "held");

    OutboxSender wizard(*fx.program().Connect(), fx.db(), 10h);
    wizard.setClock([this] { return now; }, [this](std::chrono::milliseconds pause) { now += pause; });
    EXPECT_FALSE(wizard.DeliverKept(key, kept));
    EXPECT_GE(now, 10h - 1s);
    fx.gateway.waitUntil([] { return false; }, 12000);
    EXPECT_TRUE(fx.gateway.requestsFor(112).isEmpty()) << "held by a living program";

    ::kill(pid_t(holder->processId()), SIGKILL);
    ASSERT_TRUE(holder->waitForFinished(10000));
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return fx.Count("select count(*) from outbox") == 0; }, 30000));
    fx.gateway.waitUntil([] { return false; }, 6500);
    const QList<RecordedRequest> sent = fx.gateway.requestsFor(112);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(postedDocument(sent.first()), "<HELD/>");
}

namespace {

// A new-media wizard that has stored the user's answer for a file: its row is flagged the wizard's, and the
// wizard is about to build the channel's document when it is killed.
BRV_TEST_CHILD(FileWizardAnswered) {
    QString error;
    const std::unique_ptr<WizardProgram> program = WizardProgram::Start(error);
    if (!program || !StoreFileTexts(program->db(), args.value(0).toInt(), args.value(1).toInt(),
                                    "Edited title", "Edited"))
        return 2;
    StayHeld();
}

// A channel wizard that has prepared its folder and shows its pages until it is killed.
BRV_TEST_CHILD(ChannelWizardOnPages) {
    QString error;
    const std::unique_ptr<WizardProgram> program = WizardProgram::Start(error);
    if (!program)
        return 2;
    QString path = args.value(0);
    bool isNew = false;
    if (FolderPreparation(program->db(), program->Exclusions()).PrepareFolder(path, isNew) <= 0)
        return 2;
    StayHeld();
}

// A wizard's program may take long to start on a busy machine.
constexpr int kChildStart = 120000;

enum class EndedWizard { FileWizard, ChannelWizard };
enum class FileChange { WhileTheWizardLives, AfterItsEnd };

// A netcast channel, told to the service before, and the real detector watching it.
class WatchedChannel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        qputenv("BRV_UNATTENDED", "1");
        folder = fx.Folder("trip");
        key = fx.ToldChannel(folder);
        ASSERT_GT(key, 0);
        song = fx.db().scalar("select [key] from files where [filename]='song.mp3'").toInt();
        ASSERT_TRUE(detector.start());
    }
    void TearDown() override { qunsetenv("BRV_UNATTENDED"); }

    std::unique_ptr<QProcess> startWizard(EndedWizard kind) {
        std::unique_ptr<QProcess> wizard =
            kind == EndedWizard::FileWizard
                ? startChild("FileWizardAnswered", {QString::number(song), QString::number(key)})
                : startChild("ChannelWizardOnPages", {folder});
        EXPECT_TRUE(wizard->waitForReadyRead(kChildStart));
        EXPECT_EQ(wizard->readLine().trimmed(), "held");
        return wizard;
    }
    // The documents the service received that carry the song.
    QStringList songDocuments() { return fx.IndexDocumentsNaming("song.mp3"); }
    // Gives the detector time to send, were it to: longer than its send delay after a change.
    void letTheDetectorLook() {
        fx.gateway.waitUntil([] { return false; }, 6500);
    }
    // Whether a document tells the song's new content.
    static bool CarriesTheSong(const QString& document, const QByteArray& content) {
        return Attribute(FileNamed(document, "song.mp3"), "SIZE") == QString::number(content.size());
    }
    // Lets the service take documents until one from that place in its record on tells the song's new
    // content, then gives the detector time to send more: how many of them tell it, -1 when none did in time.
    int songChangesSent(const QByteArray& content, qsizetype from = 0, int timeoutMs = 60000) {
        const auto sentSoFar = [&] {
            const QStringList sent = fx.IndexDocuments(from);
            return int(std::count_if(sent.cbegin(), sent.cend(), [&](const QString& document) {
                return CarriesTheSong(document, content);
            }));
        };
        if (!fx.gateway.waitUntil([&] { return sentSoFar() > 0; }, timeoutMs))
            return -1;
        letTheDetectorLook();
        return sentSoFar();
    }

    WizardFixture fx;
    RunningDetector detector;
    QString folder;
    qint32 key = 0;
    qint32 song = 0;
};

class WizardEndedAbruptly : public WatchedChannel,
                            public ::testing::WithParamInterface<std::tuple<EndedWizard, FileChange>> {};

} // namespace

// The wizard is killed holding the song's row (after the user's answer, or on the channel wizard's pages):
// the detector leaves the row alone while the wizard lives, takes it up once the wizard is gone, and the
// user's change to the file reaches the service once.
TEST_P(WizardEndedAbruptly, ItsRowsReturnToTheDetectorAndTheChangeGoesOnce) {
    const auto [kind, when] = GetParam();
    const std::unique_ptr<QProcess> wizard = startWizard(kind);
    EXPECT_NE(fx.Value("files", "WizardChange", song).toInt(), 0);
    const QByteArray changed = "a song, longer since the user changed it";
    const auto changeTheFile = [&] {
        WizardFixture::Write(folder + "/song.mp3", changed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fx.Value("files", "Changed", song).toInt() != 0; }, 10000));
    };
    if (when == FileChange::WhileTheWizardLives) {
        changeTheFile();
        letTheDetectorLook();
        EXPECT_TRUE(songDocuments().isEmpty()) << "held by a living wizard";
        EXPECT_NE(fx.Value("files", "WizardChange", song).toInt(), 0);
    }

    ::kill(pid_t(wizard->processId()), SIGKILL);
    ASSERT_TRUE(wizard->waitForFinished(10000));
    if (when == FileChange::AfterItsEnd) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fx.Value("files", "WizardChange", song).toInt() == 0; }, 10000));
        changeTheFile();
    }
    EXPECT_EQ(songChangesSent(changed), 1);
    const QStringList sent = songDocuments();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(CarriesTheSong(sent.last(), changed)) << "nothing of the song goes after the change";
    for (const QString& document : fx.IndexDocuments())
        EXPECT_TRUE(FileNamed(document, "other.mp3").isEmpty()) << "nothing else changed";
    EXPECT_EQ(fx.Count("select count(*) from wizardholds"), 0);
    EXPECT_EQ(fx.Count("select count(*) from files where [wizardchange]<>0"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WizardEndedAbruptly,
    ::testing::Combine(::testing::Values(EndedWizard::FileWizard, EndedWizard::ChannelWizard),
                       ::testing::Values(FileChange::WhileTheWizardLives, FileChange::AfterItsEnd)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == EndedWizard::FileWizard ? "FileWizard"
                                                                              : "ChannelWizard") +
               (std::get<1>(info.param) == FileChange::WhileTheWizardLives ? "ChangedWhileItLives"
                                                                           : "ChangedAfterItsEnd");
    });

// The new-media wizard is killed between the user's answer and its document: with no change of the file, the
// detector sends the answer by itself once the wizard is gone, once.
TEST_F(WatchedChannel, AnAnswerAKilledFileWizardStoredGoesOnce) {
    const std::unique_ptr<QProcess> wizard = startWizard(EndedWizard::FileWizard);
    letTheDetectorLook();
    EXPECT_TRUE(songDocuments().isEmpty()) << "held by a living wizard";

    ::kill(pid_t(wizard->processId()), SIGKILL);
    ASSERT_TRUE(wizard->waitForFinished(10000));
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return !songDocuments().isEmpty(); }, 60000));
    letTheDetectorLook();
    const QStringList sent = songDocuments();
    ASSERT_EQ(sent.size(), 1);
    const QString file = FileNamed(sent.first(), "song.mp3");
    EXPECT_EQ(Attribute(file, "ACTION"), "MODIFY");
    EXPECT_EQ(Attribute(file, "TITLE"), "Edited title");
    EXPECT_EQ(Attribute(file, "CAPTION"), "Edited");
    EXPECT_EQ(fx.Count("select count(*) from files where [changed]<>0 or [wizardchange]<>0"), 0);
}

// A channel wizard is killed on the pages of a folder it prepared as new: the detector undoes the
// preparation, as a cancel would, and the service never hears of the folder.
TEST_F(WatchedChannel, ANewFolderAWizardLeftUnfinishedIsUndone) {
    const QString fresh = fx.Folder("fresh");
    WizardFixture::Write(fresh + "/new.mp3", "new");
    const std::unique_ptr<QProcess> wizard = startChild("ChannelWizardOnPages", {fresh});
    ASSERT_TRUE(wizard->waitForReadyRead(kChildStart));
    ASSERT_EQ(wizard->readLine().trimmed(), "held");
    const QString rows = "select count(*) from files where [path]=?";
    ASSERT_EQ(fx.Count(rows, {fresh + "/new.mp3"}), 1);

    ::kill(pid_t(wizard->processId()), SIGKILL);
    ASSERT_TRUE(wizard->waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.Count(rows, {fresh + "/new.mp3"}) == 0; }, 10000));
    EXPECT_EQ(fx.Count("select count(*) from folders"), 1);
    EXPECT_EQ(fx.Count("select count(*) from wizardholds"), 0);
    letTheDetectorLook();
    for (const QString& document : fx.IndexDocuments())
        EXPECT_TRUE(FileNamed(document, "new.mp3").isEmpty());
}

namespace {

// How a channel wizard on a folder ends without its channel.
enum class WizardEnd { Cancelled, WithoutSession, Killed };

// The channel wizard on the folder, ended that way: cancelled on its pages, or undone at its start for want
// of a session, in this program as the wizard program runs it; or killed on its pages, in its own.
void EndChannelWizardOn(WizardFixture& fx, const QString& folder, WizardEnd end) {
    const auto prepare = [&fx](const QString& path, bool& isNew) {
        QString prepared = path;
        return FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(prepared, isNew);
    };
    switch (end) {
    case WizardEnd::Cancelled: {
        bool isNew = false;
        const qint32 key = prepare(folder, isNew);
        ASSERT_GT(key, 0);
        ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
        EXPECT_TRUE(ChannelSend(fx.program().context(), *fx.program().Connect(), 75).UndoCancelledRun(key));
        break;
    }
    case WizardEnd::WithoutSession: {
        // The session the program could not open.
        cConnect connect(cConnect::Style::Wizard());
        ASSERT_EQ(connect.SessionKey, 0);
        const ChannelWizardOutcome outcome = RunChannelWizard(ChannelWizardMode::ModeGivenFolder, folder,
                                                              {fx.program().context(), connect, prepare});
        EXPECT_GT(outcome.FolderKey, 0);
        EXPECT_FALSE(outcome.Sent);
        break;
    }
    case WizardEnd::Killed: {
        const std::unique_ptr<QProcess> wizard = startChild("ChannelWizardOnPages", {folder});
        ASSERT_TRUE(wizard->waitForReadyRead(kChildStart));
        ASSERT_EQ(wizard->readLine().trimmed(), "held");
        ::kill(pid_t(wizard->processId()), SIGKILL);
        ASSERT_TRUE(wizard->waitForFinished(10000));
        break;
    }
    }
}

class WaitingChanges : public WatchedChannel, public ::testing::WithParamInterface<WizardEnd> {};

class TwoWizardsOnANewFolder : public WatchedChannel, public ::testing::WithParamInterface<bool> {};

} // namespace

// A song changed and a file added while the service refuses every change index: the detector records both
// and waits. The channel wizard on their folder then ends without its channel; once the service mends, each
// change reaches it, once.
TEST_P(WaitingChanges, OutliveAChannelWizardThatEndsWithoutItsChannel) {
    fx.gateway.on(112, GatewayReply::httpError(500), TestGateway::Always);
    const qsizetype before = fx.gateway.requests().size();
    const QByteArray changed = "a song, longer since the user changed it";
    WizardFixture::Write(folder + "/song.mp3", changed);
    WizardFixture::Write(folder + "/fresh.mp3", "a new song");
    const QString freshWaits = "select count(*) from files where [path]=? and [new]<>0 and [wizardchange]=0";
    const QString freshPath = folder + "/fresh.mp3";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fx.Value("files", "Changed", song).toInt() != 0 && fx.Count(freshWaits, {freshPath}) == 1;
        },
        10000));
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return !fx.IndexDocuments(before).isEmpty(); }, 30000))
        << "the detector is refused first";

    EndChannelWizardOn(fx, folder, GetParam());
    // A killed wizard's rows are the detector's once it looks, after the send it may be caught in.
    EXPECT_NE(fx.Value("files", "Changed", song).toInt(), 0);
    EXPECT_EQ(fx.Count("select count(*) from files where [path]=? and [new]<>0", {freshPath}), 1);

    const qsizetype mended = fx.gateway.requests().size();
    fx.gateway.forgetRules();
    const auto carriesTheNewFile = [](const QString& document) {
        return Attribute(FileNamed(document, "fresh.mp3"), "ACTION") == "CREATE";
    };
    // The detector may be in the middle of its pauses between tries when the service mends.
    EXPECT_EQ(songChangesSent(changed, mended, 90000), 1);
    ASSERT_TRUE(fx.gateway.waitUntil(
        [&] {
            const QStringList sent = fx.IndexDocuments(mended);
            return std::any_of(sent.cbegin(), sent.cend(), carriesTheNewFile);
        },
        90000));
    letTheDetectorLook();
    const QStringList sent = fx.IndexDocuments(mended);
    EXPECT_EQ(std::count_if(sent.cbegin(), sent.cend(), carriesTheNewFile), 1);
    for (const QString& document : sent)
        EXPECT_TRUE(FileNamed(document, "other.mp3").isEmpty()) << "nothing else changed";
    EXPECT_EQ(fx.Count("select count(*) from files where [new]<>0 or [changed]<>0 or [wizardchange]<>0"), 0);
    EXPECT_EQ(fx.Count("select count(*) from wizardholds"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WaitingChanges,
                         ::testing::Values(WizardEnd::Cancelled, WizardEnd::WithoutSession,
                                           WizardEnd::Killed),
                         [](const auto& info) {
                             switch (info.param) {
                             case WizardEnd::Cancelled:
                                 return "Cancelled";
                             case WizardEnd::WithoutSession:
                                 return "WithoutSession";
                             case WizardEnd::Killed:
                                 return "Killed";
                             }
                             return "";
                         });

// A song changed while no detector ran: only the scan of the channel wizard, cancelled, saw it. The detector
// sends the change once it runs again, once.
TEST_F(WatchedChannel, AChangeOnlyACancelledWizardsScanSawGoesOnce) {
    ASSERT_TRUE(detector.killHard());
    const QByteArray changed = "a song, longer since the user changed it";
    WizardFixture::Write(folder + "/song.mp3", changed);

    EndChannelWizardOn(fx, folder, WizardEnd::Cancelled);
    EXPECT_NE(fx.Value("files", "Changed", song).toInt(), 0) << "kept for the detector";
    EXPECT_EQ(fx.Value("files", "Size", song).toInt(), changed.size());
    const qsizetype started = fx.gateway.requests().size();
    ASSERT_TRUE(detector.start());
    EXPECT_EQ(songChangesSent(changed, started), 1);
    const QStringList sent = fx.IndexDocuments(started);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(Attribute(FileNamed(sent.first(), "song.mp3"), "ACTION"), "MODIFY");
    EXPECT_EQ(fx.Count("select count(*) from files where [changed]<>0 or [wizardchange]<>0"), 0);
}

// The song changes while the channel wizard holds its row, and the detector leaves it to the wizard; the
// wizard is then cancelled while the service answers: the change goes at once, once, with no further change
// of any file to set the detector going.
TEST_F(WatchedChannel, AChangeACancelledWizardHeldGoesAtItsCancel) {
    QString path = folder;
    bool isNew = true;
    const qint32 held = FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(path, isNew);
    ASSERT_EQ(held, key);
    const QByteArray changed = "a song, longer since the user changed it";
    WizardFixture::Write(folder + "/song.mp3", changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.Value("files", "Changed", song).toInt() != 0; }, 10000));
    letTheDetectorLook();
    ASSERT_TRUE(songDocuments().isEmpty()) << "held by a living wizard";

    ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
    ASSERT_TRUE(ChannelSend(fx.program().context(), *fx.program().Connect(), 75).UndoCancelledRun(held));
    EXPECT_EQ(songChangesSent(changed), 1);
    EXPECT_EQ(songDocuments().size(), 1);
    EXPECT_EQ(fx.Count("select count(*) from files where [changed]<>0 or [wizardchange]<>0"), 0);
}

// Two channel wizards on one new folder (two accounts of one computer): the one that made the folder and one
// that found it there, killed in either order. The folder stays while either lives and goes with the second,
// as two cancels take it; the service never hears of it.
TEST_P(TwoWizardsOnANewFolder, TheFolderGoesWithTheSecond) {
    const bool makerFirst = GetParam();
    const QString fresh = fx.Folder("fresh");
    for (int i = 0; i < 5; ++i)
        WizardFixture::Write(fresh + QStringLiteral("/new%1.mp3").arg(i), "new");
    const auto startOnFresh = [&] {
        std::unique_ptr<QProcess> wizard = startChild("ChannelWizardOnPages", {fresh});
        EXPECT_TRUE(wizard->waitForReadyRead(kChildStart));
        EXPECT_EQ(wizard->readLine().trimmed(), "held");
        return wizard;
    };
    const std::unique_ptr<QProcess> maker = startOnFresh();
    const std::unique_ptr<QProcess> other = startOnFresh();
    ASSERT_EQ(fx.Count("select count(*) from wizardholds where [newfolder]<>0"), 1);
    const QString folderRow = "select count(*) from folders where [folder]=?";
    const QString fileRows = "select count(*) from files where [path] like ?";
    const auto kill = [](QProcess& wizard) {
        ::kill(pid_t(wizard.processId()), SIGKILL);
        ASSERT_TRUE(wizard.waitForFinished(10000));
    };

    kill(makerFirst ? *maker : *other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.Count("select count(*) from wizardholds") == 1; }, 10000));
    EXPECT_EQ(fx.Count(folderRow, {fresh}), 1) << "a living wizard finishes it";
    EXPECT_EQ(fx.Count(fileRows, {fresh + "/%"}), 5);

    kill(makerFirst ? *other : *maker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.Count(folderRow, {fresh}) == 0; }, 10000));
    EXPECT_EQ(fx.Count(fileRows, {fresh + "/%"}), 0);
    EXPECT_EQ(fx.Count("select count(*) from wizardholds"), 0);
    letTheDetectorLook();
    for (const QString& document : fx.IndexDocuments())
        EXPECT_FALSE(document.contains("new0.mp3"));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoWizardsOnANewFolder, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "TheMakerFirst" : "TheOtherFirst");
});

// A wizard started after another ended abruptly gives that one's rows back before it looks at any folder,
// whether a detector runs or not.
TEST(WizardAfterACrash, GivesBackWhatTheEndedWizardHeld) {
    WizardFixture fx;
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/song.mp3", "a song");
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 song = fx.AddFileRow(key, folder + "/song.mp3");
    const std::unique_ptr<QProcess> wizard =
        startChild("FileWizardAnswered", {QString::number(song), QString::number(key)});
    ASSERT_TRUE(wizard->waitForReadyRead(kChildStart));
    ASSERT_EQ(wizard->readLine().trimmed(), "held");
    ::kill(pid_t(wizard->processId()), SIGKILL);
    ASSERT_TRUE(wizard->waitForFinished(10000));
    EXPECT_NE(fx.Value("files", "WizardChange", song).toInt(), 0) << "nobody has looked yet";

    QString error;
    const std::unique_ptr<WizardProgram> next = WizardProgram::Start(error);
    ASSERT_TRUE(next) << error.toStdString();
    EXPECT_EQ(fx.Value("files", "WizardChange", song).toInt(), 0);
    EXPECT_NE(fx.Value("files", "Changed", song).toInt(), 0) << "the user's answer goes to the service";
    EXPECT_EQ(fx.Value("files", "Title", song).toString(), "Edited title");
    EXPECT_EQ(fx.Count("select count(*) from wizardholds"), 0);
}
