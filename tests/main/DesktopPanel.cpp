/*
 * Plays a desktop panel on the X server the test runs against, through its own XCB connection.
 * openNotificationArea must come before dockIcon: it takes the tray selection and announces it on
 * the root window, then dockIcon waits for the program's dock request and embeds the icon in a
 * small panel window. Both windows are kept in m_area and m_dock until closeNotificationArea or
 * the destructor destroys them. The query methods read the window manager's root-window lists and
 * per-window properties, and activateFromTaskBar sends the request a task bar would send.
 */
#include "DesktopPanel.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace brv::test {

namespace {

// XCB replies are malloc'ed by the library and must be released with free, so each one is held
// with free as its deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The first screen's root window, which is where the panel's messages and properties live.
xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// A message to the root window, as panels and tray managers send them to everyone who listens there.
void sendToRoot(xcb_connection_t* connection, xcb_window_t about, xcb_atom_t type, uint32_t mask,
                std::initializer_list<uint32_t> data) {
    // Zero-initialised so that any data32 slots the caller leaves out are sent as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = about;
    event.type = type;
    // At most five 32-bit values fit in a client message; every caller here passes three.
    int i = 0;
    for (const uint32_t value : data)
        event.data.data32[i++] = value;
    xcb_send_event(connection, 0, rootOf(connection), mask, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

// The connection is kept even when it failed; openNotificationArea checks xcb_connection_has_error
// before using it.
DesktopPanel::DesktopPanel() : m_connection(xcb_connect(nullptr, nullptr)) {}

DesktopPanel::~DesktopPanel() {
    // Closing first destroys the panel's windows while the connection they belong to is still
    // open.
    closeNotificationArea();
    xcb_disconnect(m_connection);
}

// With only_if_exists set to 0 the server creates the atom when it is missing; a failed request
// gives XCB_ATOM_NONE.
uint32_t DesktopPanel::atom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection,
                              xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

bool DesktopPanel::openNotificationArea() {
    // A second call while an area is open returns false and leaves the open one untouched.
    if (xcb_connection_has_error(m_connection) || m_area != 0)
        return false;
    const xcb_window_t root = rootOf(m_connection);
    m_area = xcb_generate_id(m_connection);
    // An input-only 1x1 window at -1,-1, never mapped, which exists only to own the selection.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_area, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    // Setting the owner does not report failure, so the owner is read back: if another tray
    // manager still holds the selection, the read-back names a different window.
    xcb_set_selection_owner(m_connection, m_area, selection, XCB_CURRENT_TIME);
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection),
                                      nullptr),
        &std::free);
    if (!owner || owner->owner != m_area)
        return false;
    // The MANAGER announcement carries time, selection and owner window, which lets icons that
    // started before the area find it.
    sendToRoot(m_connection, root, atom("MANAGER"), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
               {XCB_CURRENT_TIME, selection, m_area});
    return true;
}

void DesktopPanel::closeNotificationArea() {
    // The dock is destroyed before the area, and both ids are zeroed afterwards, so a second close
    // does nothing and a later open can start again.
    if (m_dock != 0)
        xcb_destroy_window(m_connection, m_dock);
    if (m_area != 0)
        xcb_destroy_window(m_connection, m_area);
    xcb_flush(m_connection);
    m_area = 0;
    m_dock = 0;
}

QPoint DesktopPanel::dockIcon(int timeoutMs) {
    // Needs an open area and no icon docked yet; otherwise it returns a null point at once.
    if (m_area == 0 || m_dock != 0)
        return {};
    // The icon's request: opcode 0 (dock) with the icon's window, sent to the area's window.
    constexpr uint32_t kRequestDock = 0;
    const xcb_atom_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    xcb_window_t icon = 0;
    // The program answers in this process: its events run while the request is awaited.
    const bool asked = QTest::qWaitFor(
        [&] {
            // Every pending event is drained on each check, and the last dock request seen wins.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const Reply<xcb_generic_event_t> owned(event, &std::free);
                // The high bit marks an event delivered through SendEvent, so it is masked off
                // before the type is compared.
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                // The tray opcode message carries time, opcode and the icon's window in
                // data32[0..2].
                if (message->type == opcode && message->data.data32[1] == kRequestDock)
                    icon = message->data.data32[2];
            }
            return icon != 0;
        },
        timeoutMs);
    if (!asked)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    constexpr uint16_t kSize = 22;
    // Two icon sizes in from the bottom-right corner: on a 1920x1080 screen the window goes to
    // (1876, 1036).
    const QPoint place(screen->width_in_pixels - 2 * kSize, screen->height_in_pixels - 2 * kSize);
    m_dock = xcb_generate_id(m_connection);
    // The panel is no window the window manager frames or moves.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_dock, screen->root, int16_t(place.x()),
                      int16_t(place.y()), kSize, kSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, m_dock);
    // The dock is mapped before the icon is reparented into it, at the dock's origin.
    xcb_reparent_window(m_connection, icon, m_dock, 0, 0);
    // The icon shows itself once told it is embedded: XEMBED_EMBEDDED_NOTIFY with the embedder, version 0.
    constexpr uint32_t kEmbeddedNotify = 0;
    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = icon;
    notify.type = atom("_XEMBED");
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = kEmbeddedNotify;
    // data32[2], the XEmbed version, stays 0 because the event was zero-initialised.
    notify.data.data32[3] = m_dock;
    xcb_send_event(m_connection, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
    // The centre of the dock: on 1920x1080 this is (1887, 1047), where a test can click the icon.
    return place + QPoint(kSize / 2, kSize / 2);
}

void DesktopPanel::activateFromTaskBar(WId window) {
    // The EWMH source indication 2 tells the window manager the request comes from a pager or task
    // bar, which it honours more readily than one from an application.
    constexpr uint32_t kFromPager = 2;
    sendToRoot(m_connection, xcb_window_t(window), atom("_NET_ACTIVE_WINDOW"),
               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
               {kFromPager, XCB_CURRENT_TIME, 0});
}

QList<uint32_t> DesktopPanel::rootList(const char* property) const {
    // Reads up to 4096 window ids of type WINDOW; a missing property or a failed reply gives an
    // empty list.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, rootOf(m_connection), atom(property), XCB_ATOM_WINDOW, 0, 4096),
            nullptr),
        &std::free);
    QList<uint32_t> windows;
    if (!reply)
        return windows;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 turns it into a count of 32-bit window ids.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        windows << values[i];
    return windows;
}

WId DesktopPanel::windowTitled(const QString& title) const {
    const xcb_atom_t name = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    // Only windows the window manager lists as managed clients are searched, and the first one
    // whose full title matches is returned.
    for (const uint32_t window : rootList("_NET_CLIENT_LIST")) {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, name, utf8, 0, 1024), nullptr),
            &std::free);
        // The title is compared whole as UTF-8, up to 1024 32-bit units of it, so a longer title
        // would be cut off before the comparison.
        if (reply && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                       xcb_get_property_value_length(reply.get())) == title)
            return WId(window);
    }
    return 0;
}

bool DesktopPanel::onTop(WId window) const {
    const QList<uint32_t> stacking = rootList("_NET_CLIENT_LIST_STACKING");
    // The stacking list runs bottom to top, so its last entry is the topmost managed window.
    return !stacking.isEmpty() && stacking.last() == uint32_t(window);
}

DesktopPanel::Shown DesktopPanel::shown(WId window) const {
    const auto id = xcb_window_t(window);
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr),
        &std::free);
    const xcb_atom_t wmState = atom("WM_STATE");
    const Reply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, id, wmState, wmState, 0, 1),
                               nullptr),
        &std::free);
    // The state the window manager keeps on the window: 1 normal, 3 iconic.
    constexpr uint32_t kNormalState = 1;
    constexpr uint32_t kIconicState = 3;
    // The first 32-bit value of WM_STATE is the state; a window without the property counts as 0
    // and so as Away.
    const uint32_t managed = state && xcb_get_property_value_length(state.get()) >= 4
                                 ? *static_cast<const uint32_t*>(xcb_get_property_value(state.get()))
                                 : 0;
    if (managed == kIconicState)
        return Shown::Iconic;
    // Normal also needs the server to report the window viewable, so a window that is only marked
    // normal but not shown reads as Away.
    if (managed == kNormalState && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        return Shown::Normal;
    return Shown::Away;
}

void PrintTo(DesktopPanel::Shown shown, std::ostream* out) {
    // Indexed by the enum's value, so the names must stay in the order Away, Iconic, Normal.
    constexpr const char* kNames[] = {"away", "iconic", "normal"};
    *out << kNames[int(shown)];
}

} // namespace brv::test
