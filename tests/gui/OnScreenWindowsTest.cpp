// Windows and boxes run as the programs run them, modally on a real X server with a window manager.
#include "BRV_UI_API.h"
#include "OnScreen.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// Every test stops at its first step unless an X server is found, then installs WidgetPrompter
// before the test body runs.
class OnScreenWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        WidgetPrompter::install();
    }
};

} // namespace

// The first timer clears the top-most flag 200 ms into the modal loop, and the second, 300 ms
// later, records visibility and ends the loop with code 7. An exec result of 7 shows the loop
// outlived the flag change instead of closing early.
TEST_F(OnScreenWindows, ATopMostModalWindowStaysWhenItLeavesTheTopBand) {
    QDialog window;
    window.resize(320, 200);
    SetTopMost(window, true);
    bool stillShownAfterTheChange = false;
    QTimer::singleShot(200, &window, [&] {
        SetTopMost(window, false);
        QTimer::singleShot(300, &window, [&] {
            stillShownAfterTheChange = window.isVisible();
            EXPECT_FALSE(IsTopMost(window));
            EXPECT_FALSE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
            window.done(7);
        });
    });
    EXPECT_EQ(window.exec(), 7) << "the modal loop ended before the user did anything";
    EXPECT_TRUE(stillShownAfterTheChange);
}

TEST_F(OnScreenWindows, EveryKindOfBoxPaintsOverAModalWindow) {
    const struct {
        Prompter::Icon icon;
        Prompter::Buttons buttons;
        const char* press;
        Prompter::Answer expected;
    } cases[] = {
        {Prompter::Information, Prompter::OkOnly, "OK", Prompter::Ok},
        {Prompter::Question, Prompter::YesNo, "No", Prompter::No},
        {Prompter::Exclamation, Prompter::OkOnly, "OK", Prompter::Ok},
        {Prompter::Critical, Prompter::RetryCancel, "Retry", Prompter::Retry},
    };
    QDialog window;
    window.resize(480, 320);
    SetTopMost(window, true);
    for (const auto& c : cases) {
        // Each case runs its own modal loop, and this zero-delay timer fires inside it, so the box
        // opens over a window that is already modal and top-most.
        QTimer::singleShot(0, &window, [&] {
            // Registered before message is called, because message returns only once the box has
            // been answered.
            whenModalShown([&](QWidget& box) {
                EXPECT_TRUE(paints(box));
                // The box counts as in front if it has focus or is the application's active modal
                // widget.
                EXPECT_TRUE(box.isActiveWindow() || QApplication::activeModalWidget() == &box);
                pressBoxButton(box, QString::fromLatin1(c.press));
            });
            EXPECT_EQ(Prompter::current().message(QStringLiteral("You must enter a valid birth date."),
                                                  c.buttons, c.icon, QStringLiteral("PROBLEM")),
                      c.expected);
            // Ending this case's loop makes exec return Accepted, so the next case can start.
            window.accept();
        });
        EXPECT_EQ(window.exec(), QDialog::Accepted);
    }
}

TEST_F(OnScreenWindows, ABoxRightAfterAnotherBelongsToTheSameWindowWhileTheKeyboardComesBack) {
    QWidget window;
    window.resize(480, 320);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QList<QWidget*> owners;
    // The boxes follow one another with no pause, so each opens while activation may still be
    // returning to the window from the previous one.
    for (int box = 0; box < 3; ++box) {
        whenModalShown([&](QWidget& shown) {
            owners << shown.parentWidget();
            EXPECT_TRUE(paints(shown));
            pressBoxButton(shown, QStringLiteral("OK"));
        });
        Prompter::current().message(QStringLiteral("No version information available"), Prompter::OkOnly,
                                    Prompter::NoIcon, {});
    }
    EXPECT_EQ(owners, (QList<QWidget*>{&window, &window, &window}));
}
