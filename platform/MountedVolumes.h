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

// A line of the kernel's mount table (/proc/self/mountinfo).
struct MountEntry {
    QString MountPoint;
    QString FileSystem;
    // What is mounted: a device such as /dev/sdb1, a share such as host:/export, or a name the file system
    // takes.
    QString Source;
};

// The file systems a user could pick media from: the places a person's own desktop shows. The root, removable
// and user media under /media and under /run/media of the user, mounts inside the home folder (whatever they
// are), network shares and disks (real block devices); elsewhere never the kernel's pseudo and memory file
// systems, the system's own mounts (/proc, /sys, /dev, /run, /boot), the layers of containers and snap
// packages; and nothing inside a hidden folder.
class MountedVolumes {
public:
    using Source = std::function<QList<MountedVolume>()>;

    // The mounts of a mount table, in its text form, that the desktop of the user of that name and home
    // folder shows, in the table's order. A place mounted over again counts once, as mounted last.
    static QList<MountEntry> shownMounts(const QByteArray& mountTable, const QString& home,
                                         const QString& user);
    static DriveType typeOf(const MountEntry& mount);

    // In the order of the mount table. Safe to call on any thread.
    static QList<MountedVolume> list();
    // Tests give a fixed list; an empty source restores the system's.
    static void setSource(Source source);
};

} // namespace brv
