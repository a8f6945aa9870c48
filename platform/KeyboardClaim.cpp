#include "KeyboardClaim.h"

#include "QtXConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace brv {

namespace {

// The property of the window whose empty change makes the X server tell the time of the claim.
constexpr char kStampName[] = "_BRV_KEYBOARD_CLAIM";

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

KeyboardClaim::KeyboardClaim(QWindow& window) : m_window(&window) {
    xcb_connection_t* connection = QtXConnection();
    if (connection && window.handle() && QGuiApplication::focusWindow())
        m_stamp = internAtom(connection, kStampName);
    if (m_stamp == XCB_ATOM_NONE) {
        window.installEventFilter(this);
        return;
    }
    m_id = uint32_t(window.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
    // Qt's own connection: the change reaches the server before the request that maps the window, so its
    // time comes back before the window is exposed.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, m_id, m_stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
}

KeyboardClaim::~KeyboardClaim() {
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KeyboardClaim::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (m_done || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    constexpr uint8_t kSentByClient = 0x80;
    switch (event->response_type & ~kSentByClient) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == m_id && change->atom == m_stamp && !m_time)
            m_time = change->time;
        break;
    }
    case XCB_EXPOSE: {
        // Exposed, the window is viewable: the server can give it the keyboard.
        const auto* expose = static_cast<const xcb_expose_event_t*>(message);
        if (expose->window != m_id || !m_time)
            break;
        m_done = true;
        xcb_connection_t* connection = QtXConnection();
        // A window hidden before the server reads the claim fails it, and nothing is lost by that.
        xcb_discard_reply(
            connection,
            xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, m_id, *m_time).sequence);
        xcb_flush(connection);
        break;
    }
    default:
        break;
    }
    return false;
}

bool KeyboardClaim::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == m_window && m_window->isExposed() && !m_done) {
        m_done = true;
        m_window->requestActivate();
    }
    return false;
}

} // namespace brv
