#include "TypeAhead.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace brv {

TypeAhead::TypeAhead(QWidget& window) : m_window(window.windowHandle()) {
    if (m_window)
        m_window->installEventFilter(this);
}

TypeAhead::~TypeAhead() {
    stop();
}

void TypeAhead::typeIn() {
    stop();
    for (const std::unique_ptr<QKeyEvent>& key : m_keys) {
        if (!m_window)
            break;
        QCoreApplication::sendEvent(m_window, key.get());
    }
    m_keys.clear();
}

bool TypeAhead::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    m_keys.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    return true;
}

void TypeAhead::stop() {
    if (m_window)
        m_window->removeEventFilter(this);
}

} // namespace brv
