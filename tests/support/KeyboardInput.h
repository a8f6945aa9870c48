#pragma once

#include "QtRequests.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace brv::test {

// Keys as a person types them: through the window system to the control's window, which hands each key to
// its focus widget; what that widget does not take goes on to its parents and to the window's default
// button, as it does for a real keyboard.
inline void pressKey(QWidget& control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(control.window()->windowHandle(), key, modifiers);
}

inline void typeText(QWidget& control, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(control.window()->windowHandle(), c.toLatin1());
}

// A click into the control, as a person gives it the focus before typing.
inline ::testing::AssertionResult clickToFocus(QWidget& control) {
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(4, control.height() / 2));
    if (control.hasFocus())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << qPrintable(control.objectName()) << " did not take the focus";
}

// Returns once the program has taken in the keys that reached the X server so far: the server has sent them
// before its answer to the program's last request.
inline void keysTaken() {
    waitForQtRequests();
    QCoreApplication::processEvents();
}

// Keys typed on the keyboard itself (xdotool through XTEST), while the event loop runs: the X server hands
// each key to the window that has the keyboard at that moment, whichever it is, at a person's pace. Returns
// once the program has taken in every key typed.
inline ::testing::AssertionResult typeOnKeyboard(const QStringList& xdotoolArguments, int timeoutMs = 20000) {
    QProcess typist;
    typist.start(QStringLiteral("xdotool"), xdotoolArguments);
    if (!typist.waitForStarted())
        return ::testing::AssertionFailure() << "xdotool did not start (run ./install-deps.sh)";
    if (!QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, timeoutMs))
        return ::testing::AssertionFailure() << "xdotool still typing after " << timeoutMs << " ms";
    if (typist.exitCode() != 0)
        return ::testing::AssertionFailure() << "xdotool: " << typist.readAllStandardError().toStdString();
    keysTaken();
    return ::testing::AssertionSuccess();
}

} // namespace brv::test
