#pragma once

#include <QString>

namespace brv {

// Programs find each other's windows by title ("Brisvane Transmitter", "Brisvane New Media Wizard"): the
// program that shows a window of such a title owns a session-bus name made from the title while it does.
// Owning the name is also how a program keeps to one instance.
class WindowName {
public:
    enum class Claim {
        Claimed, // the name is this process's now
        Taken,   // another process owns it
        NoBus,   // no session bus: nobody can be asked, so nobody is found either
    };

    // "brv.window." followed by the title with every character but an ASCII letter or digit as "_".
    static QString busName(const QString& title);
    // Whether a window of that title is shown by some process.
    static bool exists(const QString& title);
    static Claim claim(const QString& title);
    static void release(const QString& title);
};

} // namespace brv
