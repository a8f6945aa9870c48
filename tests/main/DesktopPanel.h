#pragma once

#include <QList>
#include <QPoint>
#include <QString>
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
    // Takes in the icon that asks the open notification area for a place, as an XEmbed area does: the icon is
    // put into a small panel window at the screen's bottom-right corner. The point of the screen where the
    // icon shows; a null point when no icon asked within the time.
    QPoint dockIcon(int timeoutMs);
    // As a click on the window's task-bar button: the window manager is asked to bring the window forward.
    void activateFromTaskBar(WId window);
    // The managed window of that title, of any program; 0 when there is none.
    WId windowTitled(const QString& title) const;
    // The window is above every other managed window.
    bool onTop(WId window) const;

    // How the X server and the window manager show a window now, as a person sees it.
    // Away: neither on screen nor iconic (withdrawn, put away into the notification area).
    enum class Shown { Away, Iconic, Normal };
    Shown shown(WId window) const;

private:
    uint32_t atom(const char* name) const;
    QList<uint32_t> rootList(const char* property) const;

    xcb_connection_t* m_connection;
    uint32_t m_area = 0;
    uint32_t m_dock = 0;
};

void PrintTo(DesktopPanel::Shown shown, std::ostream* out);

} // namespace brv::test
