#pragma once

#include <QString>

namespace brv {

// The shell folder identifiers the system asks for.
enum class SpecialFolder : int {
    Documents = 5,
    NetHood = 19,
    LocalAppData = 28,
    CommonAppData = 35,
};

class ShellFolders {
public:
    enum class Status { Ok, InvalidId, Missing, Failed };

    // Resolves a folder identifier; when create is set, a missing folder is made. The BRV_LOCAL_APPDATA and
    // BRV_COMMON_APPDATA variables move the two application data folders (tests and private installs).
    static Status locate(int id, bool create, QString& path);
};

} // namespace brv
