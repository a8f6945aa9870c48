#pragma once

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

// Presses the button of an open message box whose text is given (without its "&"), as a click would.
void pressBoxButton(QWidget& box, const QString& buttonText);

// Answers the next box that comes up with the button once it has painted (a box that does not paint fails
// the test); its title is added to titles when given.
void answerNextBox(const QString& buttonText, QStringList* titles = nullptr);

} // namespace brv::test
