// The tray program's windows as a person meets them: run by the program's own start (modally where it runs
// them so) on the X server with a window manager, with real boxes over them.
#include "BRV_UI_API.h"
#include "DesktopPanel.h"
#include "FrmApproval.h"
#include "FrmMain.h"
#include "FrmMessages.h"
#include "FrmSignOn.h"
#include "FrmSplash.h"
#include "FrmWarning.h"
#include "HoldWatch.h"
#include "HostilePages.h"
#include "OnScreen.h"
#include "OpenWatch.h"
#include "PeakMemory.h"
#include "Registry.h"
#include "SupervisionTick.h"
#include "TestGateway.h"
#include "ThreadHold.h"
#include "TrayIcon.h"
#include "TrayMain.h"
#include "TrayProgramFixture.h"
#include "UrlOpener.h"
#include "WidgetPrompter.h"
#include "WindowDriver.h"
#include "cTxMessageList.h"
#include "cWorkFolder.h"
#include "pages/WebDocument.h"
#include "store/Database.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

const QByteArray kStyleSheet = QByteArrayLiteral("/css/transmitter.css");

std::string texts(const QStringList& list) {
    return list.join(QStringLiteral("; ")).toStdString();
}

QList<QMessageBox*> visibleBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// What the X server shows of a part of a window is not one flat colour.
bool showsSomething(const QWidget& part) {
    const QRect area(part.mapToGlobal(QPoint(0, 0)), part.size());
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// The introduction's title takes the colour the service's style sheet gives it once the sheet has arrived.
bool takesServiceColour(const QTextBrowser& intro) {
    return QTest::qWaitFor(
        [&] {
            const QTextBlock title = intro.document()->firstBlock();
            return title.begin() != title.end() &&
                   title.begin().fragment().charFormat().foreground().color() == QColor(0x0a, 0x7d, 0x32);
        },
        5000);
}

// The box raised by the action is painted over the window that raised it, holds the keyboard, is the only
// one, and goes with the button given.
void expectBoxOver(QWidget& window, const char* title, const char* press,
                   const std::function<void()>& raise) {
    bool seen = false;
    whenModalShown([&](QWidget& box) {
        seen = true;
        EXPECT_EQ(box.windowTitle(), QString::fromLatin1(title));
        EXPECT_TRUE(paints(box)) << qPrintable(
                                        box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text())
                                 << " over " << qPrintable(window.objectName());
        EXPECT_EQ(box.parentWidget(), &window)
            << title << ": the box belongs to the window it is raised over";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, kScreenAnswerMs));
        EXPECT_EQ(visibleBoxes().size(), 1);
        pressBoxButton(box, QString::fromLatin1(press));
    });
    raise();
    EXPECT_TRUE(seen) << title;
}

// Whether a control of a window on screen has the keyboard: after a box closes, the window manager hands
// it back to the window below in its own time.
bool hasKeyboardFocus() {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->isVisible();
}

// A key as a person presses it: through the window system to the window that has the keyboard (once it has
// come back from a box just closed).
void press(Qt::Key key) {
    ASSERT_TRUE(QTest::qWaitFor(hasKeyboardFocus, kScreenAnswerMs)) << "no window has the keyboard";
    QTest::keyClick(QApplication::focusWidget()->window()->windowHandle(), key);
}

// Text typed on the keyboard, through the X server to whichever window has the keyboard there.
::testing::AssertionResult typeOnKeyboard(const QString& text) {
    const int exitCode =
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    if (exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool ended with " << exitCode << " (run ./install-deps.sh)";
}

// Tab moves the keyboard through the window until it is on the control of that name.
bool tabTo(const char* name) {
    for (int step = 0; step < 30; ++step) {
        if (!QTest::qWaitFor(hasKeyboardFocus, kScreenAnswerMs))
            return false;
        if (QApplication::focusWidget()->objectName() == QLatin1String(name))
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

// The title of the modal window or box the keys open, or nothing when they open none. The window is handled
// by inside when given, and whatever is still open afterwards is dismissed, so a wrong window never blocks.
std::string modalAfter(const std::function<void()>& keys, const std::function<void(QWidget&)>& inside = {}) {
    QString title;
    QList<QWidget*> shownBefore;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shownBefore << window;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || shownBefore.contains(modal) || !modal->isVisible())
            return;
        watch.stop();
        title = modal->windowTitle();
        const QPointer<QWidget> shown = modal;
        if (inside)
            inside(*modal);
        if (shown && shown->isVisible())
            qobject_cast<QDialog*>(shown.data())->reject();
    });
    watch.start();
    keys();
    // Keys that open nothing return at once; a window may still be on its way.
    (void)QTest::qWaitFor([&] { return !title.isEmpty(); }, 1000);
    return title.toStdString();
}

// A first run (the install row in place) against the test gateway, with real boxes and the program folder's
// introduction page.
class TrayOnScreen : public TrayProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        TrayProgramTest::SetUp();
        if (!ready())
            return;
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRV_TEST_PROGRAM_DIR "/intro.htm"),
                                programFolder() + QStringLiteral("/intro.htm")));
        WidgetPrompter::install();
    }
};

} // namespace

TEST_F(TrayOnScreen, TheSignInWindowOutlivesItsTopmostTimeWhileItsBoxKeepsTheKeyboard) {
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        EXPECT_TRUE(paints(w));
        EXPECT_TRUE(IsTopMost(w));
        EXPECT_EQ(texts(cutOffTexts(w)), "");
        const WId native = w.winId();
        bool boxSeen = false;
        whenModalShown([&](QWidget& box) {
            boxSeen = true;
            EXPECT_TRUE(paints(box));
            // The topmost time runs out while the box is open.
            w.findChild<QTimer*>(QStringLiteral("Timer1"))->start(1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !IsTopMost(w); }, kScreenAnswerMs));
            QTest::qWait(500);
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(paints(box));
            EXPECT_EQ(QApplication::activeWindow(), &box) << "the box keeps the keyboard";
            // Enter answers the box; it reaches no button of the window behind it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        click(w, "CmdOK");
        EXPECT_TRUE(boxSeen);
        QTest::qWait(300);
        EXPECT_TRUE(visibleBoxes().isEmpty()) << "no second box";
        EXPECT_TRUE(w.isVisible()) << "the modal sign-in goes on";
        EXPECT_EQ(w.winId(), native) << "the window was not made anew";
        EXPECT_FALSE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        checked = true;
        click(w, "CmdCancel");
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start()) << "only the cancel ends the program";
    EXPECT_TRUE(checked);
}

TEST_F(TrayOnScreen, SignUpThenCancelLeavesTheSignInWindowAndBothWindowsShowEveryBoxWhole) {
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        const auto everyKindOfBox = [](QWidget& window) {
            expectBoxOver(window, "Sign-In Problem", "OK", [] {
                Prompter::current().message(QStringLiteral("Information for you."), Prompter::OkOnly,
                                            Prompter::Information, QStringLiteral("Sign-In Problem"));
            });
            expectBoxOver(window, "Sign-In Problem", "No", [] {
                Prompter::current().message(QStringLiteral("A question for you?"), Prompter::YesNo,
                                            Prompter::Question, QStringLiteral("Sign-In Problem"));
            });
        };
        expectBoxOver(w, "Sign-In Problem", "OK", [&] { click(w, "CmdOK"); });
        everyKindOfBox(w);
        whenShown("FrmNewAccount", [&](QWidget& account) {
            EXPECT_TRUE(paints(account));
            EXPECT_EQ(texts(cutOffTexts(account)), "");
            EXPECT_FALSE(IsTopMost(w)) << "Sign Up ends the topmost time";
            expectBoxOver(account, "PROBLEM", "OK", [&] { click(account, "CmdOK"); });
            EXPECT_EQ(account.focusWidget(), child(account, "ctDOB"));
            everyKindOfBox(account);
            click(account, "CmdCancel");
        });
        click(w, "CmdCreateAccount");
        EXPECT_TRUE(w.isVisible()) << "the sign-in window is still there";
        EXPECT_FALSE(IsTopMost(w));
        expectBoxOver(w, "Sign-In Problem", "OK", [&] { click(w, "CmdOK"); });
        checked = true;
        click(w, "CmdCancel");
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start());
    EXPECT_TRUE(checked);
}

TEST_F(TrayOnScreen, TheIntroductionPageShowsAndTakesTheServicesStyleSheet) {
    gateway.onPage(kStyleSheet, GatewayReply::answer(200, "h2 { color: #0a7d32; }", "text/css"));
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        auto* intro = child<QTextBrowser>(w, "brIntro");
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return intro->toPlainText().contains(QStringLiteral("Welcome to the Brisvane Transmitter"));
        }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsSomething(*intro->viewport()); }, kScreenAnswerMs));
        EXPECT_TRUE(takesServiceColour(*intro)) << "the title takes the service's colour";
        checked = true;
        click(w, "CmdCancel");
    });
    TrayMain tray;
    tray.Start();
    EXPECT_TRUE(checked);
}

TEST_F(TrayOnScreen, AServiceThatNeverSendsItsStyleSheetLeavesThePagePlainAndTheWindowAnswering) {
    gateway.onPage(kStyleSheet, GatewayReply::noReply(), TestGateway::Always);
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        auto* intro = child<QTextBrowser>(w, "brIntro");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return intro->toPlainText().contains(QStringLiteral("Sign Up")); }));
        expectBoxOver(w, "Sign-In Problem", "OK", [&] { click(w, "CmdOK"); });
        EXPECT_TRUE(intro->document()->defaultStyleSheet().isEmpty());
        checked = true;
        click(w, "CmdCancel");
    });
    TrayMain tray;
    tray.Start();
    EXPECT_TRUE(checked);
}

// Whatever introduction page and style sheet the service gives, the sign-in window shows the page, or the
// notice in its place, and the tray program's thread is never held: not when the window opens and the page is
// tried, nor when the style sheet arrives or the user scrolls the page. A hold for good ends the test
// program.
class HostileIntroduction : public TrayOnScreen, public ::testing::WithParamInterface<int> {};

TEST_P(HostileIntroduction, HoldsNeitherTheSignInWindowNorItsMemory) {
    using namespace std::chrono_literals;
    const HostilePage page = HostilePages().at(GetParam());
    SCOPED_TRACE(page.kind);
    const HoldWatch watch(std::string("the sign-in window showing ") + page.kind, 120s);
    TestEnvironment::writeFile(programFolder() + QStringLiteral("/intro.htm"),
                               QString(page.html).replace("||CHANNELTITLE||", "Welcome").toUtf8());
    gateway.onPage(kStyleSheet, GatewayReply::answer(200, page.styleSheet.toUtf8(), "text/css"));
    ResetPeakMemory();
    const qint64 before = PeakMemory();
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    qint64 worst = 0;
    // The window opens with the page in it: its hold counts from the start.
    const ThreadHold hold;
    whenShown("FrmSignOn", [&](QWidget& w) {
        auto* intro = child<QTextBrowser>(w, "brIntro");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QString text = intro->toPlainText();
                return text == notice.toPlainText() ||
                       (text.contains("Welcome") &&
                        (page.styleSheet.isEmpty() || !intro->document()->defaultStyleSheet().isEmpty()));
            },
            10000));
        intro->verticalScrollBar()->setValue(intro->verticalScrollBar()->maximum());
        intro->repaint();
        EXPECT_TRUE(paints(w));
        const QString shown = intro->toPlainText();
        EXPECT_TRUE(shown.contains("Welcome") || shown == notice.toPlainText())
            << shown.left(200).toStdString();
        worst = hold.worstMs();
        click(w, "CmdCancel");
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start());
    // A page the helper passed costs the layout here what it cost there; seconds, as Qt took over some of
    // these pages before, fail the case.
    EXPECT_LT(worst, 5000) << "the window's thread was held";
    EXPECT_LT(PeakMemory() - before, 400 * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileIntroduction, ::testing::Range(0, int(HostilePages().size())));

TEST_F(TrayOnScreen, TheSmallWindowsAreFixedDialogsThatPaintWholeAndComeBackWhenMinimized) {
    TrayContext context;
    context.Settings = TraySettings::Load();
    TrayMain tray;
    FrmSignOn signOn(context, tray.pages());
    FrmApproval approval(context);
    approval.show();
    for (QWidget* window : std::initializer_list<QWidget*>{&signOn, &approval}) {
        window->show();
        EXPECT_TRUE(paints(*window)) << qPrintable(window->objectName());
        EXPECT_EQ(texts(cutOffTexts(*window)), "") << qPrintable(window->objectName());
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        const auto flags = window->windowHandle()->flags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint) ||
                     flags.testFlag(Qt::WindowMaximizeButtonHint));
        window->showMinimized();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->isVisible() && !window->isMinimized(); }, kScreenAnswerMs))
            << qPrintable(window->objectName()) << " is back";
    }
    bool warned = false;
    whenShown("FrmWarning", [&](QWidget& w) {
        warned = true;
        EXPECT_TRUE(paints(w));
        EXPECT_EQ(texts(cutOffTexts(w)), "");
        click(w, "CmdOK");
    });
    FrmWarning(context).exec();
    EXPECT_TRUE(warned);
}

TEST_F(TrayOnScreen, TheStatusWindowShowsItsMessageLinkBesideAWholeStatusLineAndPaintsEveryBox) {
    storeAccount();
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    FrmMain& window = *tray.statusWindow();
    ASSERT_TRUE(window.isVisible()) << "no notification area here";
    ASSERT_TRUE(tray.context().Conn->exec(
        "insert into messages (ID, [Date], Ack, expires, save, mode, Subject, Message) "
        "values (1, ?, 0, 0, 0, 2, 'Welcome to Brisvane and its channels', 'Hello')",
        {DbConnection::toDbTime(QDateTime::currentDateTimeUtc())}));
    auto* link = child<QLabel>(window, "LblUpgrade");
    auto* status = child<QLabel>(window, "lblStatus");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->isVisible(); }, 5000));
    for (const char* text : {"Establishing Connection with Server...", "Starting transmitter components...",
                             "Transmitter Not Connected."}) {
        window.AddStatus(QString::fromLatin1(text));
        EXPECT_EQ(texts(cutOffTexts(window)), "") << text;
        EXPECT_FALSE(link->geometry().intersects(status->geometry())) << "the link keeps off the status line";
    }
    EXPECT_EQ(link->text(), QStringLiteral("Welcome to Brisvane ")) << "the subject's first 20 characters";
    EXPECT_TRUE(paints(window));

    // The user's click on it makes it the active window, which a test's click does not.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    expectBoxOver(window, "Exit", "No", [&] { click(window, "cmdClose"); });
    EXPECT_TRUE(window.tick()->isRunning());
    expectBoxOver(window, "Program Current", "OK", [&] {
        window.popupMenu()->findChild<QAction*>(QStringLiteral("mPopupHelpUpgrade"))->trigger();
    });
    whenShown("FrmReadMessage", [](QWidget& message) {
        EXPECT_TRUE(paints(message));
        expectBoxOver(message, "DELETE MESSAGE?", "No", [&] { click(message, "CmdDelete"); });
    });
    QTest::mouseClick(&window, Qt::LeftButton, {}, link->geometry().center());

    // A required update found from the menu ends the system as at the start.
    scriptVersionOffer(gateway, "999.0.0", "3", "http://updates.test/setup");
    QSignalSpy ended(&window, &FrmMain::shutDown);
    expectBoxOver(window, "REQUIRED UPDATE AVAILABLE", "No", [&] {
        window.popupMenu()->findChild<QAction*>(QStringLiteral("mPopupHelpUpgrade"))->trigger();
    });
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(TrayOnScreen, TheSignInPageOpensNoLocalFileItsStyleSheetNames) {
    const LocalBaits baits(env.path(QStringLiteral("baits")));
    QByteArray css = "h2 { color: #0a7d32; }\n";
    const QStringList names = baits.names();
    const QStringList elements = {QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("p"),
                                  QStringLiteral("b")};
    for (qsizetype i = 0; i < names.size(); ++i)
        css += QStringLiteral("%1 { background-image: url(%2) }\n").arg(elements[i], names[i]).toUtf8();
    gateway.onPage(kStyleSheet, GatewayReply::answer(200, css, "text/css"));
    const OpenWatch watch(baits.paths());
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        auto* intro = child<QTextBrowser>(w, "brIntro");
        EXPECT_TRUE(takesServiceColour(*intro)) << "the style sheet arrived";
        EXPECT_TRUE(paints(w));
        checked = true;
        click(w, "CmdCancel");
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(watch.tried().isEmpty())
        << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
}

TEST_F(TrayOnScreen, AMessageSubjectOpensNoLocalFileInTheStatusWindowOrTheMessageWindow) {
    const LocalBaits baits(env.path(QStringLiteral("baits")));
    storeAccount();
    QString subject;
    for (const QString& name : baits.names())
        subject += QStringLiteral("<img src=\"%1\">").arg(name);
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    FrmMain& window = *tray.statusWindow();
    const OpenWatch watch(baits.paths());
    ASSERT_TRUE(tray.context().Conn->exec(
        "insert into messages (ID, [Date], Ack, expires, save, mode, Subject, Message) "
        "values (1, ?, 0, 0, 0, 2, ?, 'Hello')",
        {DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), subject}));
    auto* link = child<QLabel>(window, "LblUpgrade");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->isVisible(); }, 5000));
    EXPECT_EQ(link->text(), subject.left(20)) << "the subject shows as it stands";
    bool read = false;
    whenShown("FrmReadMessage", [&](QWidget& message) {
        read = true;
        EXPECT_TRUE(paints(message));
        EXPECT_EQ(child<QLabel>(message, "LblSubject")->text(), QStringLiteral("Subject: ") + subject);
        click(message, "CmdSave");
    });
    QTest::mouseClick(&window, Qt::LeftButton, {}, link->geometry().center());
    EXPECT_TRUE(read);
    EXPECT_TRUE(watch.tried().isEmpty())
        << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
}

TEST_F(TrayOnScreen, EnterPressesTheFocusedButtonOfTheSignInAndAccountWindowsAndSignsInFromTheFields) {
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        // Whatever goes wrong, the start is not left waiting on the window.
        const auto cancel = qScopeGuard([&] {
            if (w.isVisible())
                click(w, "CmdCancel");
        });
        EXPECT_TRUE(paints(w));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Enter in a field goes to the default button, Sign In, whose box asks for the entries.
        ASSERT_TRUE(tabTo("txtUsername"));
        EXPECT_EQ(modalAfter([] { press(Qt::Key_Return); }), "Sign-In Problem");
        ASSERT_TRUE(tabTo("CmdCreateAccount"));
        const std::string opened =
            modalAfter([] { press(Qt::Key_Return); },
                       [](QWidget& account) {
                           EXPECT_TRUE(paints(account));
                           const struct {
                               const char* button;
                               const char* opens;
                           } cases[] = {
                               {"CmdOK", "PROBLEM"}, // the entries are checked
                               {"CmdCancel", ""},    // the window goes
                           };
                           for (const auto& c : cases) {
                               SCOPED_TRACE(c.button);
                               ASSERT_TRUE(tabTo(c.button));
                               EXPECT_EQ(modalAfter([] { press(Qt::Key_Return); }), c.opens);
                           }
                           EXPECT_FALSE(account.isVisible()) << "Enter on Cancel closed the account window";
                       });
        EXPECT_EQ(opened, "Create New Brisvane Account");
        EXPECT_TRUE(w.isVisible()) << "the sign-in window is still there";
        ASSERT_TRUE(tabTo("CmdCancel"));
        EXPECT_EQ(modalAfter([] { press(Qt::Key_Return); }), "") << "Enter on Cancel signs nobody in";
        checked = true;
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start()) << "Cancel ends the program";
    EXPECT_TRUE(checked);
}

// The sign-in window opens ready for the account's address: what the user types at once lands there.
TEST_F(TrayOnScreen, KeysTypedAsTheSignInWindowOpensLandInItsEmailAddressBox) {
    const QString typed = QStringLiteral("ann@example.test");
    bool checked = false;
    whenShown("FrmSignOn", [&](QWidget& w) {
        const auto cancel = qScopeGuard([&] {
            if (w.isVisible())
                click(w, "CmdCancel");
        });
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << "the window has the keyboard as it opens";
        ASSERT_TRUE(typeOnKeyboard(typed));
        auto* email = child<QLineEdit>(w, "txtUsername");
        EXPECT_TRUE(QTest::qWaitFor([&] { return email->text() == typed; }, 5000))
            << "Email Address holds \"" << qPrintable(email->text()) << "\"";
        EXPECT_EQ(child<QLineEdit>(w, "txtPassword")->text().toStdString(), "");
        checked = true;
    });
    TrayMain tray;
    EXPECT_FALSE(tray.Start());
    EXPECT_TRUE(checked);
}

// Wherever the keyboard is in the sign-in window, Escape is its Cancel: no box, the window goes and the start
// ends as cancelled.
TEST_F(TrayOnScreen, EscapeOnTheSignInWindowActsAsItsCancel) {
    for (const char* focus : {"txtUsername", "txtPassword", "CmdCreateAccount", "CmdCancel"}) {
        SCOPED_TRACE(focus);
        bool checked = false;
        whenShown("FrmSignOn", [&](QWidget& w) {
            const auto cancel = qScopeGuard([&] {
                if (w.isVisible())
                    click(w, "CmdCancel");
            });
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            ASSERT_TRUE(tabTo(focus));
            EXPECT_EQ(modalAfter([] { press(Qt::Key_Escape); }), "");
            checked = true;
            EXPECT_FALSE(w.isVisible());
        });
        TrayMain tray;
        EXPECT_FALSE(tray.Start());
        EXPECT_TRUE(tray.context().DialogCancelled);
        EXPECT_TRUE(checked);
    }
}

TEST_F(TrayOnScreen, TheStatusWindowGoesToTheTaskBarWithoutANotificationAreaAndTakesUpOneThatComesLate) {
    storeAccount();
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    FrmMain& window = *tray.statusWindow();
    ASSERT_TRUE(window.isVisible());
    ASSERT_FALSE(window.trayIcon().Visible()) << "no notification area yet";
    DesktopPanel panel;
    const auto onScreen = [&] { return window.windowHandle()->isExposed() && !window.isMinimized(); };

    // Without a notification area "_" minimizes the window; its task-bar button brings it back.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    click(window, "cmdMinimize");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMinimized() && !window.windowHandle()->isExposed(); },
                                kScreenAnswerMs))
        << "minimized";
    EXPECT_FALSE(window.isHidden()) << "still in the task bar";
    panel.activateFromTaskBar(window.winId());
    EXPECT_TRUE(QTest::qWaitFor(onScreen, kScreenAnswerMs)) << "back from the task bar";
    EXPECT_TRUE(paints(window));

    // A notification area that starts after the program gets the icon; "_" then puts the window there.
    ASSERT_TRUE(panel.openNotificationArea());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.trayIcon().Visible(); }, 5000)) << "the icon came";
    click(window, "cmdMinimize");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, kScreenAnswerMs))
        << "put away into the area";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.shown(window.winId()) == DesktopPanel::Shown::Away; },
                                kScreenAnswerMs))
        << "neither on screen nor in the task bar";
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized")).toString().toStdString(), "YES")
        << "the next start puts it away too";
    window.Shutdown();
}

// However the window was put away, it is on screen, shown normally, within moments of the notification
// area's end, on a desktop that may have no task bar to bring it back from.
TEST_F(TrayOnScreen, TheStatusWindowIsBackOnScreenAsSoonAsTheNotificationAreaEnds) {
    const struct {
        const char* way;
        bool areaFirst;
        DesktopPanel::Shown putAway;
    } ways[] = {
        {"put away with _ into the area", true, DesktopPanel::Shown::Away},
        {"minimized into the task bar before the area came", false, DesktopPanel::Shown::Iconic},
    };
    storeAccount();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        TrayMain tray;
        ASSERT_TRUE(tray.Start());
        FrmMain& window = *tray.statusWindow();
        const auto end = qScopeGuard([&] { window.Shutdown(); });
        DesktopPanel panel;
        const auto openArea = [&] {
            ASSERT_TRUE(panel.openNotificationArea());
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.trayIcon().Visible(); }, 5000))
                << "the icon came";
        };
        if (way.areaFirst) {
            ASSERT_NO_FATAL_FAILURE(openArea());
        }
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        click(window, "cmdMinimize");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return panel.shown(window.winId()) == way.putAway; }, kScreenAnswerMs));
        if (!way.areaFirst) {
            ASSERT_NO_FATAL_FAILURE(openArea());
        }

        panel.closeNotificationArea();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return panel.shown(window.winId()) == DesktopPanel::Shown::Normal; }, 2000))
            << "on screen within 2 s";
        EXPECT_FALSE(window.trayIcon().Visible());
        EXPECT_TRUE(paints(window));
        EXPECT_EQ(panel.shown(window.winId()), DesktopPanel::Shown::Normal) << "and it stays there";
        EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized")).toString().toStdString(),
                  "NO");
    }
}

TEST_F(TrayOnScreen, ALinkThatNoBrowserTakesNamesItsAddressInABoxAndTheAboutBoxStays) {
    TrayContext context;
    context.Settings = TraySettings::Load();
    QStringList tried;
    UrlOpener::setHandler([&](const QUrl& url) {
        tried << url.toString();
        return false;
    });
    frmSplash about(context);
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    EXPECT_TRUE(paints(about));
    auto* link = child<QLabel>(about, "Label2");
    QString boxText;
    whenModalShown([&](QWidget& box) {
        boxText = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("No Web Browser"));
        EXPECT_EQ(box.parentWidget(), &about) << "the box is over the About box";
        EXPECT_TRUE(paints(box));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, kScreenAnswerMs));
        press(Qt::Key_Return);
    });
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, kScreenAnswerMs)) << "a box says so";
    EXPECT_EQ(tried, QStringList{context.Settings.WebBase});
    EXPECT_TRUE(boxText.contains(context.Settings.WebBase)) << qPrintable(boxText);
    QTest::qWait(300);
    EXPECT_TRUE(about.isVisible()) << "the link leaves the About box open";
    // A key still closes it, as any key does.
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !about.isVisible(); }, kScreenAnswerMs));
}

TEST_F(TrayOnScreen, TheMessageCenterWidensSortsByDateAndShowsTheDateAsTheMessageDoes) {
    TrayContext context;
    QString error;
    context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(context.Conn) << error.toStdString();
    // Stored out of date order; as texts, 13 December would sort before 9 December.
    const QDateTime late(QDate(2026, 12, 13), QTime(23, 4, 24));
    const QDateTime early(QDate(2026, 12, 9), QTime(8, 0));
    const QString longSubject = QStringLiteral("Your channel Holidays by the sea was watched by forty-two "
                                               "subscribers this week, more than ever before");
    for (const auto& [date, subject] :
         {std::pair{late, longSubject}, std::pair{early, QStringLiteral("Welcome to Brisvane")}})
        ASSERT_TRUE(context.Conn->exec(
            "insert into messages (ID, [Date], Ack, expires, save, mode, Subject, Message) "
            "values (1, ?, 0, 0, 0, 1, ?, 'Hello')",
            {DbConnection::toDbTime(date), subject}));
    cTxMessageList list(*context.Conn);
    ShowMessageCenter(list, *context.Conn);
    QWidget* center = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("FrmMessages") && window->isVisible())
            center = window;
    ASSERT_TRUE(center);
    const std::unique_ptr<QWidget> owned(center);
    EXPECT_TRUE(paints(*center));
    auto* view = child<QTreeWidget>(*center, "ctList1");
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(0)->text(1), longSubject) << "stored order until the user sorts";

    EXPECT_LT(center->minimumWidth(), center->maximumWidth()) << "the window can be widened";
    const int subjectWidth = view->columnWidth(1);
    center->resize(center->width() + 300, center->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->columnWidth(1) >= subjectWidth + 250; }, kScreenAnswerMs))
        << "the subject gets the room";

    // Each click on the date's heading sorts the rows by their dates, the other way round each time.
    QHeaderView* header = view->header();
    const QPoint onDate(header->sectionViewportPosition(0) + header->sectionSize(0) / 2,
                        header->height() / 2);
    QStringList firstRows;
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onDate);
        const QDateTime first = header->sortIndicatorOrder() == Qt::AscendingOrder ? early : late;
        EXPECT_EQ(view->topLevelItem(0)->text(0).toStdString(),
                  QLocale().toString(first, QLocale::ShortFormat).toStdString())
            << "sorted by the date, not by its text";
        firstRows << view->topLevelItem(0)->text(0);
    }
    EXPECT_NE(firstRows.first(), firstRows.last()) << "the second click turned the order round";

    // The message window shows the date as the list does.
    QTreeWidgetItem* row = view->topLevelItem(0);
    const QString listed = row->text(0);
    QString shown;
    whenShown("FrmReadMessage", [&](QWidget& message) {
        shown = child<QLabel>(message, "LblDate")->text();
        EXPECT_TRUE(paints(message));
        message.close();
    });
    // A double click: the press and release of its first click, then the second.
    const QPoint onRow = view->visualItemRect(row).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onRow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, QStringLiteral("Date: ") + listed);
}
