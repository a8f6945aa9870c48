#pragma once

#include <QString>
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

} // namespace brv::test
