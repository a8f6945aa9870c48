#pragma once

#include <QString>
#include <functional>

namespace brv {

// Opens local files with the program the desktop associates with their type, without waiting for it.
class FileOpener {
public:
    using Handler = std::function<bool(const QString& path)>;

    // False for a path that is not absolute, or when the desktop could not open it.
    static bool OpenWithShell(const QString& path);
    // Tests record the paths instead of starting programs; an empty handler restores the desktop's.
    static void setHandler(Handler handler);
};

} // namespace brv
