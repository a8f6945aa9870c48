#pragma once

namespace brv {

// How a program that stays on screen all day draws on an X server. Its status window repaints a small light
// twice a second; through X's shared memory every repaint first waits for the X server to answer that the
// last picture was taken, which wakes the program twice more each time for a few hundred bytes of picture.
// Sent as a plain image request the repaint needs no answer. Made before the application object, which reads
// it once; released after it, so that programs started from this one draw their own way.
class WindowSystemTuning {
public:
    WindowSystemTuning();
    ~WindowSystemTuning();
    WindowSystemTuning(const WindowSystemTuning&) = delete;
    WindowSystemTuning& operator=(const WindowSystemTuning&) = delete;

    // The application object exists: its choice is made.
    void release();

private:
    bool m_set = false;
};

} // namespace brv
