#pragma once

#include <QString>

namespace brv {

// The programs find each other's main windows by title. A program showing such a window owns a bus name
// made from the title for as long as the window exists, so "is that window open" asks the session bus.
class WindowName {
public:
    // "brv.window." and the title with every character but an ASCII letter or digit made "_":
    // "Brisvane Transmitter" gives "brv.window.Brisvane_Transmitter".
    static QString busName(const QString& title);
    static bool isShown(const QString& title);
    // Claims the name; false when another process holds it or the bus cannot be reached.
    static bool claim(const QString& title);
    static void release(const QString& title);
};

} // namespace brv
