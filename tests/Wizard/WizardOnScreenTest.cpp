// The wizard program's windows run as the program runs them: modally on a real X server with a window
// manager, with the real boxes and the real wait window.
#include "BRV_UI_API.h"
#include "ChannelLauncher.h"
#include "FrmFileWizard.h"
#include "FrmFolderChange.h"
#include "FrmMessage.h"
#include "FrmPrepMessage.h"
#include "KeyboardInput.h"
#include "ModesApplyToRoot.h"
#include "NewMediaWizard.h"
#include "OnScreen.h"
#include "OpenWatch.h"
#include "SelectFolderPanel.h"
#include "WidgetPrompter.h"
#include "WizardFixture.h"
#include "WizardMain.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace brv;
using namespace brv::test;

namespace {

// Runs an X tool and gives what it printed; the test fails when the tool does not run.
QString xTool(const QString& tool, const QStringList& arguments) {
    // Standard error is read only on failure. A timeout or a non-zero exit both give an empty
    // string after a non-fatal failure.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(tool) << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The fixture member is constructed with the test object, before SetUp, so the program and gateway
// already exist when the X server is checked.
class WizardOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        // The widget prompter and the wait message are installed before each test, so prompts show
        // real boxes and waits show the real window.
        WidgetPrompter::install();
        InstallWaitMessage();
    }
    void TearDown() override {
        // Leftover message forms are closed and the current wait message is cleared, so no window
        // or pointer carries over into the next test.
        CloseMessageForms();
        WaitMessage::setCurrent(nullptr);
    }
    // Acts once on the window of that name when the user can be in it: the modal window the user is in, or a
    // window that blocks none.
    static void whenWindowShown(const QString& name, std::function<void(QWidget&)> action) {
        whenShown(
            [name]() -> QWidget* {
                // A modal window counts only while it is the active modal widget, so a wizard
                // sitting under a box it opened is not acted on until the box closes.
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->objectName() == name && window->isVisible() &&
                        (!window->isModal() || window == QApplication::activeModalWidget()))
                        return window;
                return nullptr;
            },
            std::move(action));
    }
    // Acts once on the next message box the user is in, not on the windows that come before it.
    static void whenBoxShown(std::function<void(QWidget&)> action) {
        whenModal([](const QWidget& modal) { return qobject_cast<const QMessageBox*>(&modal) != nullptr; },
                  std::move(action));
    }
    static void whenModal(std::function<bool(const QWidget&)> wanted, std::function<void(QWidget&)> action) {
        whenShown(
            [wanted = std::move(wanted)]() -> QWidget* {
                QWidget* modal = QApplication::activeModalWidget();
                // Only the widget at the top of the modal stack is tested, so an earlier modal
                // under it never matches.
                return modal && wanted(*modal) && modal->isVisible() ? modal : nullptr;
            },
            std::move(action));
    }
    // Polls every 20 ms and gives up silently after 1500 tries, about 30 s. The caller's later
    // expectations then fail instead of this helper.
    static void whenShown(std::function<QWidget*()> shown, std::function<void(QWidget&)> action) {
        auto* poll = new QTimer(qApp);
        // The counter sits in a shared_ptr because the connected lambda is not mutable and cannot
        // change a captured int.
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout,
                         [poll, shown = std::move(shown), action = std::move(action), tries] {
                             if (QWidget* window = shown()) {
                                 // The timer is stopped before the action runs. An action that
                                 // enters a nested modal loop would otherwise let the timer fire
                                 // again and run the action a second time.
                                 poll->stop();
                                 poll->deleteLater();
                                 action(*window);
                             } else if (++*tries > 1500) {
                                 poll->stop();
                                 poll->deleteLater();
                             }
                         });
        poll->start(20);
    }
    static QString shownPanel(QWidget& window) {
        // This expects every wizard window to have a stacked widget named "Frame1" with a current
        // page.
        return window.findChild<QStackedWidget*>("Frame1")->currentWidget()->objectName();
    }
    // From the channel wizard's start to its folder box, with the keyboard there.
    static void reachFolderBox(QWidget& window) {
        ASSERT_TRUE(hasKeyboard(window));
        // Return on the welcome panel moves on to the folder panel. A wizard already on the folder
        // panel is left where it is.
        if (shownPanel(window) == "PanelWelcome")
            pressKey(window, Qt::Key_Return);
        ASSERT_EQ(shownPanel(window), "PanelSelectFolder");
        ASSERT_TRUE(clickToFocus(*window.findChild<QLineEdit*>("TxtPath")));
    }
    // The folder typed into the folder box, once the chooser has listed it.
    static void typeFolder(QWidget& window, const QString& folder) {
        ASSERT_NO_FATAL_FAILURE(reachFolderBox(window));
        auto* path = window.findChild<QLineEdit*>("TxtPath");
        path->clear();
        typeText(*path, folder);
        auto* chooser = window.findChild<SelectFolderPanel*>();
        // The chooser lists folders in the background. Waiting up to 10 s for it to finish keeps
        // later keys and clicks from racing the listing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser->Listing(); }, 10000));
    }
    static void click(QWidget& window, const char* name) {
        // Buttons are found by object name across all children. A missing name stops the calling
        // lambda with its name in the message.
        auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // What a hostile service or a file's name can say to make a window read this computer: each bait as a
    // picture.
    static QString pictures(const QStringList& names) {
        // For example, {"x", "y"} gives <img src="x"><img src="y">.
        QString html;
        for (const QString& name : names)
            html += QStringLiteral("<img src=\"%1\">").arg(name);
        return html;
    }
    static void expectNoneOpened(const OpenWatch& watch) {
        EXPECT_TRUE(watch.tried().isEmpty())
            << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
    }

    WizardFixture fx;
    QStringList boxes;
};

} // namespace

TEST_F(WizardOnScreen, TheWaitWindowStaysShownAcrossItsTopmostChange) {
    ShowWaitMessage(QStringLiteral("Removing channel. Please wait..."));
    FrmMessage* wait = CurrentWaitMessage();
    ASSERT_NE(wait, nullptr);
    // HideCounter is attached before the modal loop, so any hide during the caller's loop is
    // counted.
    HideCounter hides(*wait);
    QDialog caller;
    caller.resize(300, 200);
    // The check runs 300 ms into the caller's modal loop. done(7) ends that loop with a code that
    // only this timer gives.
    QTimer::singleShot(300, &caller, [&] {
        EXPECT_TRUE(wait->isVisible());
        EXPECT_FALSE(IsTopMost(*wait));
        EXPECT_TRUE(paints(*wait));
        caller.done(7);
    });
    EXPECT_EQ(caller.exec(), 7) << "the modal loop ended before the user did anything";
    EXPECT_EQ(hides.count(), 0);
}

// What the window manager and a task bar read of the wait window.
TEST_F(WizardOnScreen, TheWaitWindowHasATitleAFrameAndATaskBarButtonThatBringsItBackFromUnderAnother) {
    ShowWaitMessage(QStringLiteral("Removing channel. Please wait..."));
    FrmMessage* wait = CurrentWaitMessage();
    ASSERT_NE(wait, nullptr);
    ASSERT_TRUE(paints(*wait));
    // The native window id in decimal is what both xprop -id and xdotool take.
    const QString id = QString::number(wait->winId());
    const QString seen = xTool(QStringLiteral("xprop"), {"-id", id, "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE",
                                                         "_NET_WM_STATE", "_NET_FRAME_EXTENTS"});
    EXPECT_TRUE(seen.contains("_NET_WM_NAME(UTF8_STRING) = \"Brisvane Wizard\"")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL"))
        << seen.toStdString();
    // Without SKIP_TASKBAR in its state, the window gets a task-bar button.
    EXPECT_FALSE(seen.contains("SKIP_TASKBAR")) << seen.toStdString();
    // Frame extents must be present and not all zero, which shows the window manager framed the
    // window.
    EXPECT_FALSE(seen.contains("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("_NET_FRAME_EXTENTS(CARDINAL)")) << seen.toStdString();

    // Another window comes over it, all of it.
    QWidget cover;
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, Qt::darkRed);
    cover.setPalette(palette);
    // Wide enough for the frame around it, whose margins Qt may have read before the manager made it.
    cover.setGeometry(wait->geometry().adjusted(-40, -40, 40, 40));
    cover.show();
    cover.activateWindow();
    ASSERT_TRUE(hasKeyboard(cover));
    // The wait counts as covered once it no longer paints, checked within the on-screen answer
    // time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paints(*wait, 100); }, kScreenAnswerMs)) << "never covered";
    // Its task-bar button asks the window manager to bring it back.
    xTool(QStringLiteral("xdotool"), {"windowactivate", "--sync", id});
    EXPECT_TRUE(paints(*wait)) << "the wait window stays under the other";

    // The wait is not over: the window manager's close leaves the window where it is.
    EXPECT_TRUE(typeOnKeyboard({"key", "alt+F4"}));
    // This wait is expected to time out: for the whole 1500 ms the wait window must stay current
    // and visible.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !CurrentWaitMessage() || !wait->isVisible(); }, 1500));
}

TEST_F(WizardOnScreen, TheServiceIsTriedUnderAWaitWindowThatMakesWayForTheBox) {
    // The login page answers 1500 ms late, so the check at 700 ms falls while the connection is
    // still waiting.
    fx.gateway.onPage("/brv/svcchecklogin.asp", GatewayReply::protocol().after(1500));
    bool seen = false;
    QTimer::singleShot(700, qApp, [&] {
        FrmMessage* wait = CurrentWaitMessage();
        ASSERT_TRUE(wait && wait->isVisible());
        EXPECT_EQ(wait->findChild<QLabel*>("Label1")->text(), WizardProgram::ConnectingMessage);
        EXPECT_TRUE(paints(*wait));
        seen = true;
    });
    EXPECT_EQ(fx.program().ConnectWizardSession(), 0);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(CurrentWaitMessage() && CurrentWaitMessage()->isVisible());

    // With every login refused, the box must appear only after the wait window is gone, and the
    // session call returns 1.
    fx.gateway.onPage("/brv/svcchecklogin.asp", GatewayReply::errors({"Refused"}), TestGateway::Always);
    whenModalShown([&](QWidget& box) {
        boxes << box.windowTitle();
        EXPECT_FALSE(CurrentWaitMessage() && CurrentWaitMessage()->isVisible());
        EXPECT_TRUE(paints(box));
        pressBoxButton(box, "OK");
    });
    EXPECT_EQ(fx.program().ConnectWizardSession(), 1);
    EXPECT_EQ(boxes, QStringList{"No Connection"});
}

TEST_F(WizardOnScreen, AFinishedChannelIsSentUnderItsWaitWindow) {
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/a.txt");
    // The 112 reply is delayed 1500 ms, so the check scheduled before Finish fires while the send
    // is still waiting.
    fx.gateway.on(112, GatewayReply::protocol().after(1500));
    bool seen = false;
    whenWindowShown("FrmWizard", [&](QWidget& window) {
        EXPECT_TRUE(paints(window));
        // Next is clicked at most ten times, until Finish shows, so a change in the number of
        // panels does not loop forever.
        for (int i = 0; i < 10 && !window.findChild<QPushButton*>("CmdFinish")->isVisible(); ++i)
            click(window, "CmdNext");
        // The timer is armed before the click because the click does not return until the send is
        // over.
        QTimer::singleShot(700, qApp, [&] {
            FrmMessage* wait = CurrentWaitMessage();
            ASSERT_TRUE(wait && wait->isVisible());
            EXPECT_EQ(wait->findChild<QLabel*>("Label1")->text(),
                      "Sending Channel information to Brisvane... Please wait.");
            EXPECT_TRUE(paints(*wait));
            seen = true;
        });
        click(window, "CmdFinish");
    });
    ChannelLauncher().RunFolderChannelWizard(fx.program(), folder);
    EXPECT_TRUE(seen);
    // Exactly one 112 request shows the finished channel was sent once.
    EXPECT_EQ(fx.gateway.requestsFor(112).size(), 1);
    EXPECT_FALSE(CurrentWaitMessage() && CurrentWaitMessage()->isVisible());
}

TEST_F(WizardOnScreen, AFolderThatCannotBeReadIsNotPreparedAndTheChooserStays) {
    const QString locked = fx.Folder("locked");
    WizardFixture::Write(locked + "/song.mp3");
    // With all permissions removed, the folder cannot be read or listed. The scope guard gives the
    // owner back rwx so the environment can remove the folder afterwards.
    QFile::setPermissions(locked, {});
    const auto unlock = qScopeGuard(
        [&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    QStringList texts;
    const auto answerWithEnter = [&] {
        // whenShown acts once, so answerWithEnter is armed again before each action that should
        // raise a box.
        whenBoxShown([&](QWidget& box) {
            boxes << box.windowTitle();
            texts << static_cast<QMessageBox&>(box).text();
            EXPECT_TRUE(paints(box));
            pressKey(box, Qt::Key_Return);
        });
    };
    bool walked = false;
    whenWindowShown("FrmWizard", [&](QWidget& window) {
        const auto close = qScopeGuard([&] {
            if (window.isVisible())
                click(window, "CmdCancel");
        });
        const ModesApplyToRoot modes;
        EXPECT_TRUE(paints(window));
        ASSERT_NO_FATAL_FAILURE(reachFolderBox(window));
        auto* path = window.findChild<QLineEdit*>("TxtPath");
        answerWithEnter();
        typeText(*path, locked);
        pressKey(*path, Qt::Key_Return);
        // The first box comes from the chooser on Return. The second comes from CmdNext, and both
        // must carry the same title.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1; }, 10000)) << "the chooser's warning";

        answerWithEnter();
        click(window, "CmdNext");
        EXPECT_EQ(boxes, (QStringList{"FOLDER NOT READABLE", "FOLDER NOT READABLE"}));
        EXPECT_TRUE(texts.size() == 2 && texts.back().contains(locked) &&
                    texts.back().contains("Only a folder you can read can be netcast."))
            << texts.join(" / ").toStdString();
        EXPECT_EQ(shownPanel(window), "PanelSelectFolder");
        // No folders row means the unreadable folder was never prepared.
        EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
        walked = true;
    });
    ChannelLauncher().RunNewChannelWizard(fx.program());
    EXPECT_TRUE(walked);
    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
}

// Typed while the folder is prepared, into the window that has the keyboard then: the preparation's, or the
// wizard's once the user went back to it, even before the program, busy, saw its preparation window come up.
TEST_F(WizardOnScreen, KeysTypedWhileTheChosenFolderIsPreparedReachTheChannelsTitleAndDescription) {
    enum class Into { Preparation, Wizard, WizardBeforeTheProgramSawThePreparation };
    const struct {
        Into into;
        const char* name;
        const char* folder;
    } cases[] = {
        {Into::Preparation, "into the preparation", "voyage"},
        {Into::Wizard, "into the wizard", "trip"},
        {Into::WizardBeforeTheProgramSawThePreparation,
         "into the wizard before the program saw the preparation", "cruise"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case uses its own folder, so every wizard run prepares a folder that has not been
        // prepared before.
        const QString folder = fx.Folder(each.folder);
        WizardFixture::Write(folder + "/a.mp3");
        bool typed = false;
        bool walked = false;
        whenWindowShown("FrmWizard", [&](QWidget& window) {
            const auto close = qScopeGuard([&] {
                if (window.isVisible())
                    click(window, "CmdCancel");
            });
            ASSERT_NO_FATAL_FAILURE(typeFolder(window, folder));
            // The user goes back to the wizard by its task-bar button.
            const QStringList goBack = {"windowactivate", "--sync", QString::number(window.winId())};
            std::optional<MapWatch> busy;
            // The watch switches to the wizard from inside the map of the preparation window.
            // QProcess::execute blocks, so the program has not yet handled that window's show when
            // the wizard takes the keyboard.
            if (each.into == Into::WizardBeforeTheProgramSawThePreparation)
                busy.emplace(QStringLiteral("FrmPrepMessage"), [&] {
                    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), goBack), 0);
                    EXPECT_TRUE(waitForWindowManager());
                });

            whenWindowShown("FrmPrepMessage", [&](QWidget& shown) {
                auto* preparation = qobject_cast<FrmPrepMessage*>(&shown);
                ASSERT_NE(preparation, nullptr);
                // It stays up until the keys are typed, however long the machine takes over them.
                preparation->setMinimumShowTime(std::numeric_limits<int>::max());
                const auto release = qScopeGuard([&] { preparation->setMinimumShowTime(0); });
                if (busy) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return busy->exposed(); }, kScreenAnswerMs));
                    ASSERT_TRUE(waitForWindowManager());
                } else {
                    ASSERT_TRUE(hasKeyboard(*preparation));
                }
                if (each.into == Into::Wizard) {
                    ASSERT_TRUE(typeOnKeyboard(goBack));
                }
                if (each.into != Into::Preparation) {
                    ASSERT_TRUE(hasKeyboard(window));
                }
                // "QQ", then Tab, then "Sea" must land as title "QQ" and description "Sea", with
                // the description keeping focus afterwards.
                EXPECT_TRUE(typeOnKeyboard({"type", "QQ"}));
                EXPECT_TRUE(typeOnKeyboard({"key", "Tab"}));
                EXPECT_TRUE(typeOnKeyboard({"type", "Sea"}));
                // The window still being visible after typing proves the keys came while the
                // folder was being prepared.
                typed = preparation->isVisible();
            });
            click(window, "CmdNext");
            EXPECT_TRUE(typed) << "the keys were typed while the folder was prepared";
            ASSERT_EQ(shownPanel(window), "PanelDescribeChannel");
            auto* title = window.findChild<QLineEdit*>("TxtChanTitle");
            auto* description = window.findChild<QPlainTextEdit*>("TxtChanDescription");
            EXPECT_EQ(title->text().toStdString(), "QQ");
            EXPECT_EQ(description->toPlainText().toStdString(), "Sea");
            EXPECT_TRUE(hasKeyboard(window)) << "back in the wizard once the preparation is over";
            EXPECT_TRUE(description->hasFocus());
            walked = true;
        });
        ChannelLauncher().RunNewChannelWizard(fx.program());
        EXPECT_TRUE(walked);
    }
}

// Alt+N and what follows at once, typed in one go while the program runs, as a quick typist does: the
// keys after "Next >>" are the next panel's or, when the move is refused, nobody's.
TEST_F(WizardOnScreen, KeysTypedAtOnceAfterAltNReachTheNextPanelOrAreDroppedAndNeverTheFolderBox) {
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/a.mp3");
    // The first two cases start from the path box and from the tree, and both must reach the
    // title. The missing folder must raise its box and leave the typed keys unused.
    const struct {
        const char* keyboardIn;
        QString path;
        const char* box;
        const char* title;
    } cases[] = {
        {"TxtPath", folder, nullptr, "List Focus AltN"},
        {"TreeView1", folder, nullptr, "List Focus AltN"},
        {"TxtPath", folder + "/missing", "FOLDER DOES NOT EXIST", nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.keyboardIn) + " " + each.path.toStdString());
        bool walked = false;
        whenWindowShown("FrmWizard", [&](QWidget& window) {
            const auto close = qScopeGuard([&] {
                if (window.isVisible())
                    click(window, "CmdCancel");
            });
            ASSERT_NO_FATAL_FAILURE(typeFolder(window, each.path));
            auto* path = window.findChild<QLineEdit*>("TxtPath");
            auto* focus = window.findChild<QWidget*>(each.keyboardIn);
            focus->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, kScreenAnswerMs));

            QProcess typist;
            QString boxTitle;
            bool answered = false;
            // A box is answered with the mouse once every key is typed: the keys typed before it came are
            // gone by then.
            QTimer boxWatch;
            // The box is answered only after the typist has ended, so keys that came before the
            // box cannot reach it.
            QObject::connect(&boxWatch, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                boxWatch.stop();
                boxTitle = box->windowTitle();
                (void)QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; },
                                      kScreenAnswerMs);
                keysTaken();
                QTest::mouseClick(box->findChildren<QPushButton*>().value(0), Qt::LeftButton);
                answered = true;
            });
            boxWatch.start(20);
            // A single xdotool process sends Alt+N and then types at 12 ms a key, so the keys
            // arrive while the wizard is still handling Next.
            typist.start(QStringLiteral("xdotool"),
                         {"key", "alt+n", "type", "--delay", "12", "List Focus AltN"});
            ASSERT_TRUE(typist.waitForStarted());
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, kScreenAnswerMs));
            keysTaken();
            // The wizard has moved on with every key, or its box has been answered.
            auto* title = window.findChild<QLineEdit*>("TxtChanTitle");
            ASSERT_NE(title, nullptr);
            (void)QTest::qWaitFor(
                [&] { return each.title ? title->text() == QLatin1String(each.title) : answered; },
                kScreenAnswerMs);
            if (each.title) {
                ASSERT_EQ(shownPanel(window), "PanelDescribeChannel");
                EXPECT_EQ(title->text().toStdString(), each.title);
                EXPECT_EQ(boxTitle.toStdString(), "");
            } else {
                EXPECT_EQ(boxTitle.toStdString(), each.box);
                EXPECT_EQ(shownPanel(window), "PanelSelectFolder");
            }
            // In every case the folder box must still hold exactly the path typed before Alt+N.
            EXPECT_EQ(path->text().toStdString(), each.path.toStdString())
                << "nothing typed lands in the folder box";
            walked = true;
        });
        ChannelLauncher().RunNewChannelWizard(fx.program());
        EXPECT_TRUE(walked);
    }
}

TEST_F(WizardOnScreen, EveryKindOfBoxPaintsOverTheFolderChangeReview) {
    const QList<qint32> keys = {fx.AddFolderRow(fx.Folder("gone")), fx.AddFolderRow(fx.Folder("lost"))};
    // Boxes come in this order: Next with no row selected, Next with no action, Finish on the
    // details of a folder taken as missing, then the stop question on another action, answered No.
    // Each box answerer and each details watcher is armed before the click that brings it up.
    whenWindowShown("FrmFolderChange", [&](QWidget& review) {
        EXPECT_TRUE(paints(review));
        answerNextBox("OK", &boxes);
        click(review, "CmdNext");
        review.findChild<QTableWidget*>("ctList1")->selectRow(0);
        answerNextBox("OK", &boxes);
        click(review, "CmdNext");
        click(review, "Option1_0");
        whenWindowShown("FrmFolderDetails", [this](QWidget& details) {
            EXPECT_TRUE(paints(details));
            answerNextBox("OK", &boxes);
            click(details, "CmdFinish");
            click(details, "CmdCancel");
        });
        click(review, "CmdNext");
        click(review, "Option1_2");
        whenWindowShown("FrmFolderDetails", [this](QWidget& details) {
            answerNextBox("No", &boxes);
            click(details, "CmdFinish");
        });
        click(review, "CmdNext");
        click(review, "CmdCancel");
    });
    RunFolderChange(fx.program(), keys);
    EXPECT_EQ(boxes, (QStringList{"No Folder Selected", "No Action Selected", "Folder Not Found",
                                  "STOP NETCASTING FOLDER?"}));
}

TEST_F(WizardOnScreen, EveryKindOfBoxPaintsOverTheNewMediaWizard) {
    const QString folder = fx.Folder("channel");
    const qint32 folderKey = fx.AddFolderRow(folder);
    WizardFixture::Write(folder + "/one.mp3");
    const qint32 file = fx.AddFileRow(folderKey, folder + "/one.mp3", {{"Size", 5}});
    whenWindowShown("FrmFileWizard", [&](QWidget& window) {
        EXPECT_TRUE(paints(window));
        auto* title = window.findChild<QLineEdit*>("TxtItemTitle");
        // Finish with an empty title raises the title box. Cancel after typing raises the cancel
        // question: No keeps the wizard, and Yes on the second Cancel ends it.
        title->clear();
        answerNextBox("OK", &boxes);
        click(window, "CmdFinish");
        QTest::keyClicks(title, "Sea");
        answerNextBox("No", &boxes);
        click(window, "CmdCancel");
        answerNextBox("Yes", &boxes);
        click(window, "CmdCancel");
    });
    FileWizardWindow view(fx.program().context().SiteBase);
    RunNewMediaWizard(fx.program(), {file}, view);
    EXPECT_EQ(boxes, (QStringList{"MISSING TITLE", "Cancel?", "Cancel?"}));
}

TEST_F(WizardOnScreen, TheNewMediaWizardShowsTheChannelTitleAndFileNameAsTheyStandAndOpensNoFileTheyName) {
    // The bait names go into both the file name and the channel title that the gateway gives for
    // 119. OpenWatch records any attempt to open a bait's path.
    const LocalBaits baits(fx.env.path(QStringLiteral("baits")));
    const QString named = pictures(baits.names());
    const QString folder = fx.Folder("channel");
    const qint32 folderKey = fx.AddFolderRow(folder);
    WizardFixture::Write(folder + "/one.mp3");
    const qint32 file = fx.AddFileRow(folderKey, folder + "/one.mp3", {{"Size", 5}});
    ASSERT_TRUE(fx.db().exec("update files set filename=? where [key]=?", {named, file}));
    fx.gateway.on(119, GatewayReply::document({{"TITLE", "Trips " + named}}), TestGateway::Always);
    const OpenWatch watch(baits.paths());
    bool shown = false;
    whenWindowShown("FrmFileWizard", [&](QWidget& window) {
        shown = true;
        EXPECT_TRUE(paints(window));
        const struct {
            const char* label;
            QString text;
        } cases[] = {
            {"LblChannelName", "Channel: Trips " + named},
            {"lblfilename", "File Name: " + named},
        };
        for (const auto& c : cases)
            EXPECT_EQ(window.findChild<QLabel*>(QLatin1String(c.label))->text(), c.text) << c.label;
        click(window, "CmdCancel");
    });
    FileWizardWindow view(fx.program().context().SiteBase);
    RunNewMediaWizard(fx.program(), {file}, view);
    EXPECT_TRUE(shown);
    expectNoneOpened(watch);
}

// A folder's name is whoever made the folder's: of the baits only the relative name fits in one, and without
// quotes, which the preparation takes off a path.
TEST_F(WizardOnScreen, TheFolderPreparationShowsTheFolderAsItStandsAndOpensNoFileItNames) {
    const LocalBaits baits(fx.env.path(QStringLiteral("baits")));
    // The last bait name goes in without quotes, so the folder name holds no quote characters.
    const QString picture = QStringLiteral("<img src=%1>").arg(baits.names().constLast());
    QString folder = fx.Folder(picture);
    WizardFixture::Write(folder + "/" + picture + ".mp3");
    const OpenWatch watch(baits.paths());
    bool shown = false;
    whenWindowShown("FrmPrepMessage", [&](QWidget& window) {
        shown = true;
        EXPECT_TRUE(paints(window));
        EXPECT_EQ(window.findChild<QLabel*>("Label2")->text(), folder);
    });
    bool isNew = false;
    // A key above zero means the folder was prepared while the window showed its name.
    EXPECT_GT(ShowPrepMessage(fx.program(), folder, isNew), 0);
    EXPECT_TRUE(shown);
    expectNoneOpened(watch);
}

TEST_F(WizardOnScreen, TheFolderChangeDetailsShowTheMissingFolderAsItStandsAndOpenNoFileItNames) {
    const LocalBaits baits(fx.env.path(QStringLiteral("baits")));
    // This path is never created, so the row names a folder that does not exist.
    const QString gone = fx.env.path(QStringLiteral("media/")) + pictures(baits.names());
    const qint32 key = fx.AddFolderRow(gone);
    const OpenWatch watch(baits.paths());
    const struct {
        const char* option;
        const char* label;
    } cases[] = {
        {"Option1_0", "LblOldFolder"}, {"Option1_2", "LblOldFolder1"}, {"Option1_3", "LblOldFolder2"}};
    QStringList shown;
    whenWindowShown("FrmFolderChange", [&](QWidget& review) {
        review.findChild<QTableWidget*>("ctList1")->selectRow(0);
        // Each option opens the details window with its own label for the old folder, and each
        // label must show the path unchanged.
        for (const auto& c : cases) {
            click(review, c.option);
            whenWindowShown("FrmFolderDetails", [&](QWidget& details) {
                shown << QLatin1String(c.label);
                EXPECT_TRUE(paints(details)) << c.label;
                EXPECT_EQ(details.findChild<QLabel*>(QLatin1String(c.label))->text(), gone) << c.label;
                click(details, "CmdCancel");
            });
            click(review, "CmdNext");
        }
        click(review, "CmdCancel");
    });
    RunFolderChange(fx.program(), {key});
    EXPECT_EQ(shown, (QStringList{"LblOldFolder", "LblOldFolder1", "LblOldFolder2"}));
    expectNoneOpened(watch);
}

TEST_F(WizardOnScreen, TheNoConnectionBoxPaintsOverTheRemovalsWaitWindow) {
    const qint32 key = fx.AddFolderRow(fx.Folder("stays"));
    fx.gateway.onPage("/brv/svcchecklogin.asp", GatewayReply::errors({"Refused"}), TestGateway::Always);
    whenModalShown([&](QWidget& box) {
        boxes << box.windowTitle();
        // The refusal box must paint while the removal's wait window is still shown.
        EXPECT_TRUE(CurrentWaitMessage() && CurrentWaitMessage()->isVisible());
        EXPECT_TRUE(paints(box));
        pressBoxButton(box, "OK");
    });
    RunRemoveChannel(fx.program(), key);
    EXPECT_EQ(boxes, QStringList{"No Connection"});
    // The folder row is still there, so the removal did not go ahead without the service.
    EXPECT_EQ(fx.Count("select count(*) from folders"), 1);
}
