#include "TypeAhead.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace brv {

TypeAhead::TypeAhead(QWidget& window) : m_widget(&window), m_window(window.windowHandle()) {
    // Keys and clicks are filtered where the window system hands them in, before any control sees them; a
    // close where the window manager asks the widget.
    window.installEventFilter(this);
    if (m_window)
        m_window->installEventFilter(this);
}

TypeAhead::~TypeAhead() {
    stop();
}

void TypeAhead::typeIn() {
    stop();
    // Presses kept and not yet released, by key: the window system's key code, else Qt's key.
    QHash<quint32, int> held;
    for (const std::unique_ptr<QKeyEvent>& key : m_keys) {
        if (!m_window)
            break;
        const quint32 code = key->nativeScanCode() != 0 ? key->nativeScanCode() : quint32(key->key());
        if (key->type() == QEvent::KeyPress) {
            ++held[code];
        } else {
            const auto press = held.find(code);
            if (press == held.end())
                continue;
            if (--*press == 0)
                held.erase(press);
        }
        QCoreApplication::sendEvent(m_window, key.get());
    }
    m_keys.clear();
}

bool TypeAhead::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget) {
        // Only the window manager's close, on the user's behalf: the move itself may end the window.
        if (event->type() != QEvent::Close || !event->spontaneous())
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        m_keys.emplace_back(static_cast<QKeyEvent*>(event->clone()));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TypeAhead::stop() {
    if (m_widget)
        m_widget->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

} // namespace brv
