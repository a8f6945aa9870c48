/*
 * Turns the kernel's mount table into the drives a user's desktop would show. shownMounts works on
 * the table's text alone: it parses each line into a MountEntry, keeps only the last mount of each
 * place, then filters by place, file system and source. systemVolumes feeds it this process's own
 * table and the user's home and name, skips mount points that are not folders, and asks
 * QStorageInfo for each label and readiness, with typeOf choosing the drive kind. list calls a
 * source set by setSource instead when there is one; that source is shared state guarded by one
 * mutex.
 */
#include "MountedVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>
#include <algorithm>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace brv {

namespace {

QMutex& sourceLock() {
    static QMutex lock;
    return lock;
}

MountedVolumes::Source& source() {
    static MountedVolumes::Source s;
    return s;
}

// The slash keeps "/devices" from counting as under "/dev", while "/dev" itself and "/dev/shm"
// both do.
bool isUnder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The mount table writes a blank, a tab, a line break and a backslash in a path as an octal escape.
QString unescaped(const QByteArray& field) {
    QByteArray text;
    // Only a backslash with three more bytes after it is read as an escape: "\040" gives code 32,
    // a blank, and skips three bytes. A backslash whose next three bytes are not octal, or whose
    // value is 256 or more, stays as it is.
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        const int code = i + 3 < field.size() && field[i] == '\\' ? field.mid(i + 1, 3).toInt(&octal, 8) : 0;
        if (octal && code < 256) {
            text += char(code);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return QFile::decodeName(text);
}

std::optional<MountEntry> parsedLine(const QByteArray& line) {
    // The optional fields vary in number, so the "-" is looked for from field 6 on. A blank line,
    // or a line with no type and source after the "-", gives nothing. For "36 35 98:0 /a /mnt rw
    // master:1 - ext3 /dev/root rw", the separator is field 7, so the type is "ext3" and the
    // source is "/dev/root".
    const QList<QByteArray> fields = line.split(' ');
    // Id, parent, device number, root, mount point, options, optional fields, "-", type, source, options.
    const qsizetype separator = fields.indexOf("-", 6);
    if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
        return std::nullopt;
    return MountEntry{unescaped(fields[4]), QString::fromLatin1(fields[separator + 1]),
                      unescaped(fields[separator + 2])};
}

// File systems of the kernel and the system that hold no one's media, whatever their place.
bool isPseudo(const QString& fileSystem) {
    static const QStringList kPseudo = {
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),    QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("efivarfs"),   QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("mqueue"),     QStringLiteral("nsfs"),        QStringLiteral("overlay"),
        QStringLiteral("proc"),       QStringLiteral("pstore"),      QStringLiteral("ramfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("securityfs"),  QStringLiteral("squashfs"),
        QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),       QStringLiteral("tracefs"),
    };
    return kPseudo.contains(fileSystem);
}

bool isNetwork(const QString& fileSystem) {
    static const QStringList kNetwork = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),     QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),    QStringLiteral("9p"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),     QStringLiteral("davfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("glusterfs")};
    return kNetwork.contains(fileSystem);
}

// The folder itself does not count, only what lies strictly inside it. An empty folder never
// matches; without that check, every absolute path would start with its "/".
bool isInside(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/')) && path.size() > folder.size() + 1;
}

bool inHiddenFolder(const QString& path) {
    // Any part of the path that starts with a dot counts, as in "/home/a/.cache/x", including the
    // mount point's own last part.
    return path.contains(QStringLiteral("/."));
}

bool isSystemPlace(const QString& path) {
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/var/lib/docker",
                               "/var/lib/containers"})
        if (isUnder(path, QString::fromLatin1(system)))
            return true;
    return false;
}

bool isUserMedia(const QString& path, const QString& user) {
    // /run/media counts only under the user's own name, and only when that name is known.
    return isInside(path, QStringLiteral("/media")) ||
           (!user.isEmpty() && isInside(path, QStringLiteral("/run/media/") + user));
}

// A disk, not an image file on a loop device.
bool isBlockDevice(const QString& source) {
    return source.startsWith(QLatin1String("/dev/")) && !source.startsWith(QLatin1String("/dev/loop"));
}

bool shown(const MountEntry& mount, const QString& home, const QString& user) {
    const QString& path = mount.MountPoint;
    // The order of these checks decides the result. The root always shows. A hidden place is
    // dropped even inside the home folder. A tmpfs inside the home folder still shows, since the
    // user's own places are checked before the pseudo list. Anything else needs a network file
    // system or a real disk.
    if (path == QLatin1String("/"))
        return true;
    if (inHiddenFolder(path))
        return false;
    // What the user mounted for themselves, whatever it is.
    if (isUserMedia(path, user) || isInside(path, home))
        return true;
    if (isPseudo(mount.FileSystem) || isSystemPlace(path))
        return false;
    return isNetwork(mount.FileSystem) || isBlockDevice(mount.Source);
}

bool removableDevice(const QString& device) {
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // A partition's own folder in sysfs lies inside its disk's, which tells whether the disk is removable.
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") +
                                    QFileInfo(device).canonicalFilePath().section('/', -1))
                              .canonicalFilePath();
    for (const QString& folder : {block, QFileInfo(block).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.read(1) == "1";
    }
    return false;
}

QString userName() {
    const passwd* entry = getpwuid(getuid());
    // Falls back to the USER variable when the account has no password entry.
    return entry ? QFile::decodeName(entry->pw_name) : qEnvironmentVariable("USER");
}

QList<MountedVolume> systemVolumes() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable table gives no volumes at all.
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<MountedVolume> volumes;
    for (const MountEntry& mount :
         MountedVolumes::shownMounts(table.readAll(), QDir::homePath(), userName())) {
        // A file mounted over another (as containers do with /etc/hosts) is no drive.
        if (!QFileInfo(mount.MountPoint).isDir())
            continue;
        const QStorageInfo volume(mount.MountPoint);
        volumes.append({mount.MountPoint, volume.name(), MountedVolumes::typeOf(mount),
                        volume.isValid() && volume.isReady()});
    }
    return volumes;
}

} // namespace

QList<MountEntry> MountedVolumes::shownMounts(const QByteArray& mountTable, const QString& home,
                                              const QString& user) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : mountTable.split('\n')) {
        const std::optional<MountEntry> mount = parsedLine(line);
        if (!mount)
            continue;
        // What is mounted over a place hides what was there.
        const auto same = [&](const MountEntry& earlier) { return earlier.MountPoint == mount->MountPoint; };
        // The later mount replaces the earlier one and moves to the end of the list.
        if (const auto earlier = std::find_if(mounts.begin(), mounts.end(), same); earlier != mounts.end())
            mounts.erase(earlier);
        mounts.append(*mount);
    }
    // Filtering comes after replacement, so a hidden or pseudo mount over a shown place removes
    // that place too.
    mounts.removeIf([&](const MountEntry& mount) { return !shown(mount, home, user); });
    return mounts;
}

DriveType MountedVolumes::typeOf(const MountEntry& mount) {
    // The first match wins. A network share is Network whatever its place, and a tmpfs under
    // /media is a RamDisk. For example, ext4 from /dev/sdb1 at /media/x is Removable, while the
    // same disk at /data is Fixed unless sysfs marks it removable.
    if (isNetwork(mount.FileSystem))
        return DriveType::Network;
    if (mount.FileSystem == QLatin1String("iso9660") || mount.FileSystem == QLatin1String("udf") ||
        mount.Source.startsWith(QLatin1String("/dev/sr")))
        return DriveType::CdRom;
    if (mount.FileSystem == QLatin1String("tmpfs") || mount.FileSystem == QLatin1String("ramfs"))
        return DriveType::RamDisk;
    if (isInside(mount.MountPoint, QStringLiteral("/media")) ||
        isInside(mount.MountPoint, QStringLiteral("/run/media")) || removableDevice(mount.Source))
        return DriveType::Removable;
    return isBlockDevice(mount.Source) ? DriveType::Fixed : DriveType::Unknown;
}

QList<MountedVolume> MountedVolumes::list() {
    Source given;
    {
        // The source is copied under the lock and called after the lock is released, so a slow
        // source never blocks setSource.
        const QMutexLocker locker(&sourceLock());
        given = source();
    }
    return given ? given() : systemVolumes();
}

void MountedVolumes::setSource(Source s) {
    const QMutexLocker locker(&sourceLock());
    source() = std::move(s);
}

} // namespace brv
