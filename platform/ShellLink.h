#pragma once

#include <QString>

namespace brv {

// The shortcuts of this desktop: symbolic links, and ".desktop" files of Type=Link whose URL names a local
// path (a "file:" address or a plain absolute path). Network places have no stand-in.
class ShellLink {
public:
    // The absolute, cleaned path the shortcut leads to, following every link on the way; "" when the path
    // is no shortcut, cannot be read or leads to no local path. The target need not exist.
    static QString target(const QString& path);
};

} // namespace brv
