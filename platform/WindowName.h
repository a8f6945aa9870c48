#pragma once

#include <QString>

namespace brv {

// The programs find each other's main windows by title. A program showing such a window owns a bus name
// made from the title for as long as the window exists, so "is that window open" asks the session bus.
class WindowName {
public:
    // "brisvane.window.w_" and the title's letters and digits, lower-cased, each other run of characters
    // becoming one "_": "Brisvane Transmitter" is
    // "brisvane.window.w_brisvane_transmitter".
    static QString busName(const QString& title);
    static bool isShown(const QString& title);
    // Claims the name; false when another process holds it or the bus cannot be reached.
    static bool claim(const QString& title);
    static void release(const QString& title);
};

} // namespace brv
