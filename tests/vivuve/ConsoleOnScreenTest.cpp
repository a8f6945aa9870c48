// The console's window and its boxes run as the program runs them, on the X server with a window manager.
#include "BRV_UI_API.h"
#include "BusService.h"
#include "CenterForm.h"
#include "ConsoleFixture.h"
#include "ConsoleStart.h"
#include "FrmNetcastWiz.h"
#include "OnScreen.h"
#include "WidgetPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

using Step = std::function<void(QWidget&)>;

// Answers the modal windows that come up next, one step for each, in turn.
void answerInTurn(QList<Step> steps) {
    if (steps.isEmpty())
        return;
    const Step step = steps.takeFirst();
    whenModalShown([step, steps](QWidget& modal) {
        step(modal);
        answerInTurn(steps);
    });
}

// A box with that title, painted, answered with the button.
Step box(const QString& title, const QString& press) {
    return [title, press](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), title);
        EXPECT_TRUE(paints(modal)) << title.toStdString();
        pressBoxButton(modal, press);
        if (modal.isVisible())
            modal.close();
    };
}

// The folder picker, answered with the folder (cancelled with none).
Step pickFolder(const QString& folder = {}) {
    return [folder](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_TRUE(dialog) << modal.metaObject()->className();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        static_cast<QDialog*>(dialog)->accept();
    };
}

class ConsoleOnScreen : public ConsoleFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        ConsoleFixture::SetUp();
        ASSERT_TRUE(addAccount());
        WidgetPrompter::install();
        console = makeConsole();
        window = std::make_unique<FrmNetcastWiz>(*console);
    }
    void TearDown() override {
        window.reset();
        console.reset();
        ConsoleFixture::TearDown();
    }
    // As the program opens it: centred, in front of every other window for its first moments.
    void open(int inFrontMs = 250) {
        CenterForm(*window);
        window->showInFront(inFrontMs);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void select(int row) { window->findChild<QTableView*>("ctList1")->selectRow(row); }
    QString folder(const QString& name) {
        const QString path = env.path("media/" + name);
        QDir().mkpath(path);
        return path;
    }

    std::unique_ptr<Console> console;
    std::unique_ptr<FrmNetcastWiz> window;
};

} // namespace

// A question raised while the console is still in front of everything goes on when the console leaves the
// top band: the console is not hidden for the change, and the answer is the user's.
TEST_F(ConsoleOnScreen, StaysShownAndItsBoxGoesOnWhenItLeavesTheTopBand) {
    addFolder("/srv/trips", QStringLiteral("Trips"));
    console->FillFolderList();
    HideCounter hides(*window);
    open(1000);
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    select(0);
    bool answered = false;
    whenModalShown([&](QWidget& question) {
        QTimer::singleShot(1500, &question, [&] {
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(IsTopMost(*window));
            EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
            ASSERT_TRUE(question.isVisible()) << "the box went with the change";
            answered = true;
            pressBoxButton(question, "Yes");
        });
    });
    window->toolbarAction(3)->trigger();
    EXPECT_TRUE(answered);
    EXPECT_EQ(hides.count(), 0);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForWizardStarts(1));
    EXPECT_EQ(wizardStarts().first().first(), "/DEL");
}

TEST_F(ConsoleOnScreen, EveryBoxOverTheConsolePaints) {
    const QString trips = folder("Trips");
    const QString music = folder("Music");
    addFolder(trips, QStringLiteral("Trips"));
    addFolder(music, QStringLiteral("Music"));
    console->FillFolderList();
    open();
    const struct {
        const char* what;
        std::function<void()> raise;
        QList<Step> steps;
    } cases[] = {
        {"a channel button without a selection",
         [&] { window->toolbarAction(2)->trigger(); },
         {box("No Channel Selected", "OK")}},
        {"Remove",
         [&] {
             select(0);
             window->toolbarAction(3)->trigger();
         },
         {box("Stop Netcasting?", "No")}},
        {"Change Folder to the same folder",
         [&] {
             select(1);
             window->toolbarAction(5)->trigger();
         },
         {pickFolder(trips), box("Same Folder Selected", "Cancel")}},
        {"Change Folder to another channel's folder",
         [&] {
             select(1);
             window->toolbarAction(5)->trigger();
         },
         {pickFolder(music), box("Folder Already Netcast", "OK"), pickFolder()}},
        {"a session that does not open",
         [&] {
             gateway.on(100, GatewayReply::closeConnection(), TestGateway::Always);
             EXPECT_FALSE(console->Start());
         },
         {box("NO INTERNET CONNECTION", "OK")}},
        {"a refused sign-in",
         [&] {
             scriptLoginAnswer(gateway, 0);
             EXPECT_FALSE(console->Start());
         },
         {box("No Connection", "OK")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answerInTurn(c.steps);
        c.raise();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(wizardStarts().isEmpty());
}

// The boxes of the start come before the console's window.
TEST_F(ConsoleOnScreen, TheStartsBoxesPaintWithoutAWindow) {
    answerInTurn({box("TRANSMITTER NOT RUNNING", "No")});
    EXPECT_FALSE(ConsoleStart::EnsureTrayRunning(env.path("common")));
    // The first console holds its name on a connection of its own.
    const QString name = BusService::windowName(kConsoleTitle);
    QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first-console");
    ASSERT_TRUE(first.registerService(name));
    answerInTurn({box("CONSOLE ALREADY OPEN", "OK")});
    EXPECT_FALSE(ConsoleStart::ClaimConsole());
    first.unregisterService(name);
    QDBusConnection::disconnectFromBus("first-console");
}

TEST_F(ConsoleOnScreen, ShowsEveryTextWhole) {
    addFolder("/srv/trips", QStringLiteral("Trips"));
    console->FillFolderList();
    open();
    EXPECT_TRUE(paints(*window));
    EXPECT_EQ(cutOffTexts(*window), QStringList());
    // Every button of the toolbar stands on it whole: none is pushed into its overflow menu.
    auto* toolbar = window->findChild<QToolBar*>("ctToolBar1");
    for (QAction* action : toolbar->actions()) {
        QWidget* button = toolbar->widgetForAction(action);
        if (action->isSeparator() || !button)
            continue;
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << action->text().toStdString();
    }
    auto* overflow = toolbar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_FALSE(overflow && overflow->isVisible());
}

// The picker's title is its prompt: the window is wide enough for it, and the button it names is there.
TEST_F(ConsoleOnScreen, TheChangeFolderPickerShowsItsWholePromptAndTheButtonItNames) {
    const QString trips = folder("Trips");
    addFolder(trips, QStringLiteral("Trips"));
    console->FillFolderList();
    open();
    select(0);
    bool checked = false;
    whenModalShown([&](QWidget& modal) {
        ASSERT_TRUE(qobject_cast<QFileDialog*>(&modal)) << modal.metaObject()->className();
        checked = true;
        const QString prompt = modal.windowTitle();
        EXPECT_TRUE(prompt.startsWith("Browse to the folder")) << prompt.toStdString();
        EXPECT_TRUE(paints(modal));
        QFont caption = QApplication::font();
        caption.setBold(true);
        EXPECT_GT(modal.width(), QFontMetrics(caption).horizontalAdvance(prompt) + 100)
            << "the title bar holds the whole prompt beside the frame's buttons";
        QStringList accepting;
        for (QAbstractButton* button : modal.findChild<QDialogButtonBox*>()->buttons())
            if (modal.findChild<QDialogButtonBox*>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
                accepting << button->text().remove('&');
        EXPECT_EQ(accepting, QStringList{"OK"}) << "the prompt says to click 'OK'";
        QTest::keyClick(modal.windowHandle(), Qt::Key_Escape);
    });
    window->toolbarAction(5)->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape cancelled the picker";
}
