#include "WindowManagerHints.h"

#include "QtXConnection.h"

#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace brv {

namespace {

// The fields of WM_HINTS that matter here, as the X conventions lay them out.
constexpr uint32_t kHintFields = 9;
constexpr uint32_t kStateHint = 1u << 1;
constexpr size_t kInitialState = 2;
constexpr uint32_t kNormalState = 1;

} // namespace

void WindowManagerHints::startNormal(const QWindow& window) {
    // Qt's own connection: the change reaches the X server before Qt's request that shows the window.
    xcb_connection_t* connection = QtXConnection();
    if (!connection || !window.handle())
        return;
    const auto id = xcb_window_t(window.winId());
    std::array<uint32_t, kHintFields> hints{};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields),
            nullptr),
        &std::free);
    if (reply && reply->format == 32)
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()),
                    std::min<size_t>(size_t(xcb_get_property_value_length(reply.get())), sizeof(hints)));
    hints[0] |= kStateHint;
    hints[kInitialState] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        kHintFields, hints.data());
}

} // namespace brv
