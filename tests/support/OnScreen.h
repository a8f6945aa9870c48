#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

class QWidget;

namespace brv::test {

// Helpers for tests that run windows on a real X server with a window manager
// (tests/support/with-xserver.sh), the way a person meets them: modal loops, stacking, focus and painting all
// come from the server there, where the offscreen platform would hide what goes wrong.

// Whether the process draws on an X server.
bool onXServer();

// How long a test waits for an answer of the X server or the window manager before it calls it lost. Only a
// failing test waits that long: a wait ends as soon as the answer is there, however busy the machine.
constexpr int kScreenAnswerMs = 30000;

// Succeeds once the window has the keyboard as a person sees it: the window manager shows it as the active
// window, the X server hands it the keys and the program has taken note. Keeps the event loop running while
// it waits. (QWindow::isActive() would not do: it holds for a window that belongs to the active one as soon
// as it is shown, before the window manager has given it anything.)
::testing::AssertionResult hasKeyboard(const QWidget& window, int timeoutMs = kScreenAnswerMs);

// Returns once the window manager has carried out every request made of it so far, by the program and by the
// tools a test runs: what it was asked to activate, it has activated by then. The event loop does not run
// meanwhile, as in a program too busy to look at what the window system tells it.
::testing::AssertionResult waitForWindowManager(int timeoutMs = kScreenAnswerMs);

// What the X server shows where the window is (its own area, without the window manager's frame), read back
// from the screen rather than from the program's own buffers.
QImage screenImageOf(const QWidget& window);

// How many pixels of the image are exactly of this colour.
int pixelsOf(const QImage& image, const QColor& colour);

// Succeeds once the window is exposed and what the server shows of it is not one flat colour (a window that
// never painted shows black, or only its background). Keeps the event loop running while it waits.
::testing::AssertionResult paints(const QWidget& window, int timeoutMs = 5000);

// The texts of the window's visible labels, buttons, check boxes and frame titles that do not fit in the
// room they are given at the window's font: each entry names the control and its text.
QStringList cutOffTexts(const QWidget& window);

// Runs the action once on the next modal window that becomes active (a message box, typically) while the
// caller waits in a modal loop of its own. Gives up silently after the timeout.
void whenModalShown(std::function<void(QWidget&)> action, int timeoutMs = 10000);

// Runs the action when the X server tells the program that its top-level window of that name is mapped, with
// the program's event loop standing still meanwhile, as in a program too busy to look at its new window; and
// notes when the server exposes that window. Watches while it lives.
class MapWatch : public QAbstractNativeEventFilter {
public:
    MapWatch(const QString& windowName, std::function<void()> whenMapped);
    ~MapWatch() override;
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool exposed() const { return m_exposed; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool watched(quintptr window) const;

    QString m_name;
    std::function<void()> m_whenMapped;
    bool m_exposed = false;
};

// Counts the times the window is hidden while the counter lives: a window that is re-created to change its
// flags is hidden first, and a modal loop in it ends there.
class HideCounter : public QObject {
public:
    explicit HideCounter(QWidget& window);
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_count = 0;
};

// Presses the button of an open message box whose text is given (without its "&"), as a click would, once
// the box shows it.
void pressBoxButton(QWidget& box, const QString& buttonText);

// Answers the next box that comes up with the button once it has painted (a box that does not paint fails
// the test); its title is added to titles when given.
void answerNextBox(const QString& buttonText, QStringList* titles = nullptr);

} // namespace brv::test
