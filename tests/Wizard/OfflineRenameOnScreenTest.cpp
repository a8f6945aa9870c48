// A file of a channel renamed while no detector ran, then the channel wizard of its folder on screen,
// cancelled or finished by the user, and the real detector started after it: the service hears the rename
// once, and the file's row keeps what the user wrote of it.
#include "ChannelLauncher.h"
#include "FrmMessage.h"
#include "IndexFixture.h"
#include "OnScreen.h"
#include "RunningDetector.h"
#include "WidgetPrompter.h"
#include "WizardFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// The two ways the user ends the channel wizard; the suite runs each as its own instance.
enum class WizardEnd { Cancelled, Finished };

class OfflineRename : public ::testing::TestWithParam<WizardEnd> {
protected:
    void SetUp() override {
        // The test needs a real X server and fails without one, and it is skipped rather than
        // failed when no D-Bus session bus is reachable.
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        WidgetPrompter::install();
        InstallWaitMessage();
        // A channel the service has had for long: each file with the title and notes the user gave it, the
        // song its picture.
        folder = fx.Folder("trip");
        key = fx.ToldChannel(folder);
        ASSERT_GT(key, 0);
        // Every file first gets sequence 1, tokenmedia 0 and the title "Other"; then song alone
        // gets its own title and notes, sequence 0 and tokenmedia 1.
        ASSERT_TRUE(fx.db().exec("update files set [tokenmedia]=0, [sequence]=1, [title]='Other'"));
        song = fx.db().scalar("select [key] from files where [filename]='song.mp3'").toInt();
        other = fx.db().scalar("select [key] from files where [filename]='other.mp3'").toInt();
        ASSERT_TRUE(fx.db().exec("update files set [title]='My own title', [description]='My own notes', "
                                 "[sequence]=0, [tokenmedia]=1 where [key]=?",
                                 {song}));
        // Builds a reply element named kind and file key joined by a dash, for example MEDIAT
        // followed by song's key.
        const auto item = [](const char* kind, qint32 file, const QString& value) {
            return ReplyElement(QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(file), value);
        };
        // Command 118 always answers the channel as the service holds it, matching the rows just
        // written, so the wizard finds nothing but the rename to change.
        fx.gateway.on(118,
                      GatewayReply::document({{"PATH", folder},
                                              {"TITLE", "Trip"},
                                              item("MEDIAS", song, "0"),
                                              item("MEDIAK", song, "Y"),
                                              item("MEDIAT", song, "My own title"),
                                              item("MEDIAD", song, "My own notes"),
                                              item("MEDIAS", other, "1"),
                                              item("MEDIAT", other, "Other")}),
                      TestGateway::Always);
    }
    void TearDown() override {
        // Open messages are closed and the current wait message is cleared, so the next instance
        // starts with none.
        CloseMessageForms();
        WaitMessage::setCurrent(nullptr);
    }

    // The user ends the channel wizard of the folder on its window: Cancel at once, or Next through every
    // panel and Finish.
    void runWizard(WizardEnd end) {
        bool shown = false;
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [&, poll, end] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || window->objectName() != "FrmWizard" || !window->isVisible())
                return;
            // The timer stops at the first sight of the window, so the clicks below run only once.
            poll->stop();
            poll->deleteLater();
            shown = true;
            const auto click = [window](const char* name) {
                auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
                ASSERT_NE(button, nullptr) << name;
                QTest::mouseClick(button, Qt::LeftButton);
            };
            if (end == WizardEnd::Cancelled) {
                click("CmdCancel");
                return;
            }
            auto* finish = window->findChild<QAbstractButton*>("CmdFinish");
            // Next is clicked until Finish shows, at most 15 times, and then Finish is clicked.
            for (int i = 0; i < 15 && !finish->isVisible(); ++i)
                click("CmdNext");
            click("CmdFinish");
        });
        poll->start(20);
        // Blocks while the modal window is up; the timer's clicks run from inside this call's
        // event loop.
        ChannelLauncher().RunFolderChannelWizard(fx.program(), folder);
        EXPECT_TRUE(shown);
    }
    WizardFixture fx;
    QString folder;
    qint32 key = 0;
    qint32 song = 0;
    qint32 other = 0;
};

} // namespace

TEST_P(OfflineRename, TheServiceHearsARenameAndTheRowKeepsItsTitleAndNotes) {
    // The file is renamed on disk before any detector runs.
    ASSERT_TRUE(QFile::rename(folder + "/song.mp3", folder + "/tune.mp3"));
    runWizard(GetParam());
    // Finishing sends the channel with tune.mp3 as a RENAME whose EXTKEY is song's row key.
    if (GetParam() == WizardEnd::Finished) {
        const QStringList sent = fx.IndexDocumentsNaming("tune.mp3");
        ASSERT_EQ(sent.size(), 1) << "the channel carries it";
        const QString file = FileNamed(sent.first(), "tune.mp3");
        EXPECT_EQ(Attribute(file, "ACTION"), "RENAME") << file.toStdString();
        EXPECT_EQ(Attribute(file, "EXTKEY"), QString::number(song));
    }

    // Requests before the detector starts are counted so the cancelled case waits only for
    // documents sent after it.
    const qsizetype started = fx.gateway.requests().size();
    RunningDetector detector;
    ASSERT_TRUE(detector.start());
    if (GetParam() == WizardEnd::Cancelled) {
        // After a cancel only the detector can report the rename; it gets up to 30 s.
        ASSERT_TRUE(fx.gateway.waitUntil(
            [&] { return !fx.IndexDocumentsNaming("tune.mp3", started).isEmpty(); }, 30000));
    }
    // Time for the detector to send more, were it to: longer than its send delay after a change.
    fx.gateway.waitUntil([] { return false; }, 6500);

    const QStringList sent = fx.IndexDocumentsNaming("tune.mp3");
    // In both ways exactly one document names tune.mp3, whether the wizard sent it or the detector
    // did.
    ASSERT_EQ(sent.size(), 1) << "once, by the detector or with the channel";
    const QString file = FileNamed(sent.first(), "tune.mp3");
    EXPECT_EQ(Attribute(file, "ACTION"), "RENAME") << file.toStdString();
    EXPECT_EQ(Attribute(file, "EXTKEY"), QString::number(song));
    // No document names the old name, so the rename went out neither as a delete nor as a create.
    EXPECT_TRUE(fx.IndexDocumentsNaming("song.mp3").isEmpty()) << "neither deleted nor created";
    EXPECT_EQ(fx.Value("files", "Path", song).toString(), folder + "/tune.mp3");
    EXPECT_EQ(fx.Value("files", "Title", song).toString(), "My own title");
    EXPECT_EQ(fx.Value("files", "Description", song).toString(), "My own notes");
    // Still two rows: the rename moved song's row to the new path and kept its title and notes
    // instead of adding a row.
    EXPECT_EQ(fx.Count("select count(*) from files"), 2);
    // Every change flag is settled once the rename has been delivered.
    EXPECT_EQ(fx.Count("select count(*) from files where [new]<>0 or [changed]<>0 or [renamed]<>0 or "
                       "[deleted]<>0 or [wizardchange]<>0"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Ways, OfflineRename, ::testing::Values(WizardEnd::Cancelled, WizardEnd::Finished),
                         [](const auto& info) {
                             // Names each instance after the way the wizard ends.
                             return info.param == WizardEnd::Cancelled ? "Cancelled" : "Finished";
                         });
