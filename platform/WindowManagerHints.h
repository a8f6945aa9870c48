#pragma once

class QWindow;

namespace brv {

// What a top-level window tells the window manager before it is shown.
class WindowManagerHints {
public:
    // The window, withdrawn now, is to come back shown normally. Qt leaves a window it once minimized marked
    // to start iconic, and a window manager that takes the window up afresh reads that mark when the window
    // is shown again: the window would come back iconified. No effect on a window never shown, or off X11.
    static void startNormal(const QWindow& window);
};

} // namespace brv
