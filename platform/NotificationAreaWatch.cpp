#include "NotificationAreaWatch.h"

#include "QtXConnection.h"

#include <QCoreApplication>
#include <QTimer>
#include <xcb/xcb.h>

namespace brv {

NotificationAreaWatch::NotificationAreaWatch(QObject* parent) : QObject(parent), m_soon(new QTimer(this)) {
    m_soon->setSingleShot(true);
    m_soon->setInterval(0);
    connect(m_soon, &QTimer::timeout, this, &NotificationAreaWatch::mayHaveChanged);
    xcb_connection_t* connection = QtXConnection();
    if (!connection)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NotificationAreaWatch::~NotificationAreaWatch() {
    if (m_root != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool NotificationAreaWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event another program sent, as a notification area sends its announcement.
    const uint8_t type = event->response_type & 0x7f;
    // An announcement goes to the root window; the window of an area that ends is destroyed.
    if (type == XCB_DESTROY_NOTIFY ||
        (type == XCB_CLIENT_MESSAGE &&
         reinterpret_cast<const xcb_client_message_event_t*>(event)->window == m_root))
        m_soon->start();
    return false;
}

} // namespace brv
