#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

template <typename T = QWidget> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

inline void type(QWidget& window, const char* name, const QString& text) {
    QLineEdit* edit = child<QLineEdit>(window, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

inline void click(QWidget& window, const char* name) {
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

// Runs the action once on the top-level window of that name as soon as it is shown (a modal window,
// typically), looking for it for up to the time given.
inline void whenShown(const char* name, std::function<void(QWidget&)> action, int timeoutMs = 10000) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto remaining = std::make_shared<int>(timeoutMs / 20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action, remaining] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(*widget);
                return;
            }
        }
        if (--*remaining == 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace brv::test
