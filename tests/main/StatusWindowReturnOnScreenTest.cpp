// The ways a person reaches the program from the desktops people run: a click on the tray icon however the
// panel hosts it (an XEmbed notification area, or a StatusNotifierItem host on the bus) and a second start
// bring the status window back, and a right click on the icon opens the program's menu.
#include "DesktopPanel.h"
#include "FrmMain.h"
#include "OnScreen.h"
#include "Registry.h"
#include "StatusNotifierWatcher.h"
#include "TrayIcon.h"
#include "TrayMain.h"
#include "TrayProgramFixture.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace brv;
using namespace brv::test;

namespace {

const QString kProgram = QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Main");
const QString kTitle = QStringLiteral("Brisvane Transmitter");
// The middle of the status window's "_" button, in the window.
constexpr int kMinimizeX = FrmMain::WidthPx - 60 + 12;
constexpr int kMinimizeY = 8 + 10;

::testing::AssertionResult xdotool(const QStringList& arguments) {
    const int exitCode = QProcess::execute(QStringLiteral("xdotool"), arguments);
    if (exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << arguments.join(' ').toStdString() << " ended with "
                                         << exitCode << " (run ./install-deps.sh)";
}

// The desktop's notification service as the session bus offers it: it shows nothing and keeps the summary of
// every notification asked of it.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationService() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        published =
            bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && bus.registerService(kName);
    }
    ~NotificationService() override {
        QDBusConnection::sessionBus().unregisterService(kName);
        QDBusConnection::sessionBus().unregisterObject(kPath);
    }
    bool published = false;
    QStringList summaries;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap&, int) {
        summaries << summary;
        return uint(summaries.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    const QString kName = QStringLiteral("org.freedesktop.Notifications");
    const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
};

// Signed in, on the X server; the window manager and the panel are the test's.
class StatusWindowReturn : public TrayProgramTest {
protected:
    StatusWindowReturn() : TrayProgramTest(true) {}
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        TrayProgramTest::SetUp();
    }

    // The real tray program, started as a person starts it, from a folder without the servers' program
    // files, so the status window starts none of them.
    void startProgram(QProcess& program, bool unattended) {
        const QString copy = env.path("program/BRV_Main");
        if (!QFile::exists(copy)) {
            ASSERT_TRUE(QFile::copy(kProgram, copy));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (unattended)
            environment.insert("BRV_UNATTENDED", "1");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(copy, {});
        ASSERT_TRUE(program.waitForStarted());
    }
    // The status window of the program that runs, once it is on screen.
    WId statusWindow() {
        WId found = 0;
        (void)QTest::qWaitFor(
            [&] {
                found = panel.windowTitled(kTitle);
                return found != 0 && panel.shown(found) == DesktopPanel::Shown::Normal;
            },
            60000);
        return found;
    }
    // What a person sees of the status window: shown normally, above every other window.
    ::testing::AssertionResult isBack(WId window) {
        if (!QTest::qWaitFor([&] { return panel.shown(window) == DesktopPanel::Shown::Normal; },
                             kScreenAnswerMs))
            return ::testing::AssertionFailure()
                   << "not shown normally: " << ::testing::PrintToString(panel.shown(window));
        if (!QTest::qWaitFor([&] { return panel.onTop(window); }, kScreenAnswerMs))
            return ::testing::AssertionFailure() << "shown, but under another window";
        return ::testing::AssertionSuccess();
    }
    // "_" of the status window, clicked with the mouse.
    ::testing::AssertionResult putAway(WId window, DesktopPanel::Shown expected) {
        const QString id = QString::number(window);
        if (auto done = xdotool({"mousemove", "--window", id, QString::number(kMinimizeX),
                                 QString::number(kMinimizeY), "click", "1"});
            !done)
            return done;
        if (!QTest::qWaitFor([&] { return panel.shown(window) == expected; }, kScreenAnswerMs))
            return ::testing::AssertionFailure()
                   << "not put away: " << ::testing::PrintToString(panel.shown(window));
        return ::testing::AssertionSuccess();
    }
    // As the session's end does; the program may call this process meanwhile, whose events run.
    static void end(QProcess& program) {
        program.terminate();
        if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    DesktopPanel panel;
};

} // namespace

// In a notification area a click or a double click brings the window back, and the right button opens the
// program's menu, once.
TEST_F(StatusWindowReturn, AClickOnTheIconInANotificationAreaBringsItBackAndARightClickOpensTheMenu) {
    ASSERT_TRUE(panel.openNotificationArea());
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    FrmMain& window = *tray.statusWindow();
    const auto shutdown = qScopeGuard([&] { window.Shutdown(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.trayIcon().Visible(); }, 5000)) << "the icon came";
    const QPoint icon = panel.dockIcon(5000);
    ASSERT_FALSE(icon.isNull()) << "the icon asked the area for its place";
    const struct {
        const char* way;
        const char* clicks;
    } ways[] = {{"a click", "1"}, {"a double click", "2"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(putAway(window.winId(), DesktopPanel::Shown::Away));
        ASSERT_TRUE(xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click",
                             "--repeat", way.clicks, "--delay", "80", "1"}));
        EXPECT_TRUE(isBack(window.winId()));
        EXPECT_TRUE(paints(window));
        EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized")).toString().toStdString(),
                  "NO");
    }
    ASSERT_TRUE(xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "3"}));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kScreenAnswerMs));
    QTest::qWait(300);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName().toStdString(), "mRight");
    int shown = 0;
    for (QMenu* menu : window.findChildren<QMenu*>())
        shown += menu->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(paints(*popup));
    popup->close();
}

// The panel calls the item's Activate for a click, and twice for a double click.
TEST_F(StatusWindowReturn, AClickThatAStatusNotifierHostPassesOnBringsItBackAsDoesASecondStart) {
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.published()) << "another watcher runs on the bus";
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(program, true));
    const auto stop = qScopeGuard([&] { end(program); });
    const WId window = statusWindow();
    ASSERT_NE(window, 0u) << "the status window came";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000))
        << "the icon registered as an item";
    const QString item = watcher.items().constLast();
    for (const int clicks : {1, 2}) {
        SCOPED_TRACE(clicks);
        ASSERT_TRUE(putAway(window, DesktopPanel::Shown::Away));
        for (int click = 0; click < clicks; ++click)
            EXPECT_TRUE(watcher.activate(item, 0, 0));
        EXPECT_TRUE(isBack(window));
    }

    // A panel that never passes a click on leaves the second start.
    ASSERT_TRUE(putAway(window, DesktopPanel::Shown::Away));
    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startProgram(second, true));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_TRUE(isBack(window));
}

// A panel that hosts the icon over the bus reads the program's menu from it and shows it itself; what the
// user picks there reaches the program.
TEST_F(StatusWindowReturn, APanelThatHostsTheIconOverTheBusShowsTheProgramsMenuWhoseExitEndsTheProgram) {
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.published()) << "another watcher runs on the bus";
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(program, true));
    const auto stop = qScopeGuard([&] { end(program); });
    ASSERT_NE(statusWindow(), 0u) << "the status window came";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000))
        << "the icon registered as an item";
    const QString item = watcher.items().constLast();
    QStringList labels;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            labels = watcher.menuLabels(item);
            return labels.contains(QStringLiteral("Exit Transmitter"));
        },
        10000))
        << "the menu the panel reads: " << labels.join(QStringLiteral(", ")).toStdString();
    for (const char* label : {"My Channels Console...", "Channel Wizard...", "Message Center",
                              "Help Online...", "Exit Transmitter"})
        EXPECT_TRUE(labels.contains(QLatin1String(label))) << label;
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QString& label) { return label.startsWith(QStringLiteral("Go to ")); }));

    ASSERT_TRUE(watcher.clickMenu(item, QStringLiteral("Exit Transmitter")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000))
        << "Exit Transmitter, confirmed, ends the program";
}

// The start balloon shows through the desktop's notification service, where one runs; the icon that a panel
// hosts over the bus keeps showing the program's own picture meanwhile, whether or not a service shows it.
TEST_F(StatusWindowReturn,
       TheIconKeepsItsOwnPictureWhileTheStartBalloonShowsWithOrWithoutANotificationService) {
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "with a notification service" : "without one");
        StatusNotifierWatcher watcher;
        ASSERT_TRUE(watcher.published()) << "another watcher runs on the bus";
        std::optional<NotificationService> notifications;
        if (service) {
            notifications.emplace();
            ASSERT_TRUE(notifications->published);
        }
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(startProgram(program, true));
        const auto stop = qScopeGuard([&] { end(program); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 30000))
            << "the icon registered as an item";
        const QString item = watcher.items().constLast();
        QStringList statuses;
        // The balloon comes once the program has started its servers, and stays ten seconds.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 4000) {
            const QVariant answer = watcher.itemProperty(item, QStringLiteral("Status"));
            const QString status = answer.toString();
            if (answer.isValid() && (statuses.isEmpty() || statuses.constLast() != status))
                statuses << status;
            QTest::qWait(50);
        }
        EXPECT_EQ(statuses, QStringList{QStringLiteral("Active")});
        if (service) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications->summaries.isEmpty(); }, 10000));
            EXPECT_EQ(notifications->summaries.constFirst().toStdString(), "Transmitter Started");
        }
    }
}

// However the window is out of reach, starting the program again shows the box and then the window.
TEST_F(StatusWindowReturn, ASecondStartShowsItsBoxAndThenTheRunningStatusWindow) {
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(program, true));
    const auto stop = qScopeGuard([&] { end(program); });
    const WId window = statusWindow();
    ASSERT_NE(window, 0u) << "the status window came";
    const QString id = QString::number(window);

    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.resize(900, 700);
    const struct {
        const char* way;
        std::function<::testing::AssertionResult()> outOfReach;
    } ways[] = {
        {"minimized",
         [&] {
             if (auto done = xdotool({"windowminimize", "--sync", id}); !done)
                 return done;
             return ::testing::AssertionResult(QTest::qWaitFor(
                 [&] { return panel.shown(window) == DesktopPanel::Shown::Iconic; }, kScreenAnswerMs));
         }},
        {"behind another window",
         [&] {
             other.move(0, 0);
             other.show();
             other.raise();
             other.activateWindow();
             return ::testing::AssertionResult(
                 QTest::qWaitFor([&] { return panel.onTop(other.winId()); }, kScreenAnswerMs));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(way.outOfReach());
        QProcess second;
        ASSERT_NO_FATAL_FAILURE(startProgram(second, false));
        WId box = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                box = panel.windowTitled(QStringLiteral("TRANSMITTER ALREADY RUNNING"));
                return box != 0 && panel.shown(box) == DesktopPanel::Shown::Normal;
            },
            30000))
            << "the box came";
        EXPECT_FALSE(panel.shown(window) == DesktopPanel::Shown::Normal && panel.onTop(window))
            << "the window comes only after the box";
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(box), "key", "Return"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(isBack(window));
        other.hide();
    }
}

#include "StatusWindowReturnOnScreenTest.moc"
