#pragma once

#include <QGuiApplication>

struct xcb_connection_t;

namespace brv {

// The connection Qt draws through when the program runs on an X server; none elsewhere (the offscreen
// platform may offer the interface without a connection).
inline xcb_connection_t* QtXConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace brv
