#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace brv {

// The kind of a drive, numbered as the folder chooser's listing writes it.
enum class DriveType : int { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CdRom = 4, RamDisk = 5 };

// A mounted file system: this port's stand-in for a drive of the computer.
struct MountedVolume {
    // The mount point.
    QString RootPath;
    // The volume's name; empty when it has none.
    QString Label;
    DriveType Type = DriveType::Unknown;
    // Its facts can be read; a stale network mount, for one, cannot.
    bool Ready = false;
};

// The file systems a user could pick media from: what is mounted, without the kernel's pseudo file systems,
// the system's runtime mounts (/proc, /sys, /dev, /run but for removable media) and the layers of
// containers and snap packages.
class MountedVolumes {
public:
    using Source = std::function<QList<MountedVolume>()>;

    // In the order of the mount table. Safe to call on any thread.
    static QList<MountedVolume> list();
    // Tests give a fixed list; an empty source restores the system's.
    static void setSource(Source source);
};

} // namespace brv
