#pragma once

#include <QtGui/qwindowdefs.h>
#include <cstdint>
#include <ostream>

struct xcb_connection_t;

namespace brv::test {

// What a desktop's panel does for the program, on the test's X server: a notification area that may start
// after the program and close while it runs (the owner of the screen's "_NET_SYSTEM_TRAY_S0" selection, which
// announces itself as a tray manager does), and a task bar whose button brings a window back.
class DesktopPanel {
public:
    DesktopPanel();
    ~DesktopPanel();
    DesktopPanel(const DesktopPanel&) = delete;
    DesktopPanel& operator=(const DesktopPanel&) = delete;

    // False when the X server could not be reached or another notification area runs.
    bool openNotificationArea();
    void closeNotificationArea();
    // As a click on the window's task-bar button: the window manager is asked to bring the window forward.
    void activateFromTaskBar(WId window);

    // How the X server and the window manager show a window now, as a person sees it.
    // Away: neither on screen nor iconic (withdrawn, put away into the notification area).
    enum class Shown { Away, Iconic, Normal };
    Shown shown(WId window) const;

private:
    uint32_t atom(const char* name) const;

    xcb_connection_t* m_connection;
    uint32_t m_area = 0;
};

void PrintTo(DesktopPanel::Shown shown, std::ostream* out);

} // namespace brv::test
