#include "MountedVolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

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

bool isUnder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isUserMedia(const QString& root) {
    return isUnder(root, QStringLiteral("/media")) || isUnder(root, QStringLiteral("/run/media"));
}

// Mounts of the running system and of software layers, never a place for media.
bool isSystemMount(const QString& root, const QByteArray& fileSystem) {
    static const QStringList kPseudo = {
        QStringLiteral("autofs"),   QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),   QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),  QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("efivarfs"), QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("mqueue"),   QStringLiteral("nsfs"),        QStringLiteral("proc"),
        QStringLiteral("pstore"),   QStringLiteral("rpc_pipefs"),  QStringLiteral("securityfs"),
        QStringLiteral("squashfs"), QStringLiteral("sysfs"),       QStringLiteral("tracefs"),
    };
    if (kPseudo.contains(QString::fromLatin1(fileSystem)))
        return true;
    if (root == QLatin1String("/"))
        return false;
    for (const char* system :
         {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker", "/var/lib/containers"})
        if (isUnder(root, QString::fromLatin1(system)) && !isUserMedia(root))
            return true;
    return fileSystem == "overlay";
}

bool removableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/"))
        return false;
    // A partition's own folder in sysfs lies inside its disk's, which tells whether the disk is removable.
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") +
                                    QFileInfo(QFile::decodeName(device)).canonicalFilePath().section('/', -1))
                              .canonicalFilePath();
    for (const QString& folder : {block, QFileInfo(block).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.read(1) == "1";
    }
    return false;
}

DriveType typeOf(const QStorageInfo& volume) {
    static const QStringList kNetwork = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),     QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),    QStringLiteral("9p"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),     QStringLiteral("davfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("glusterfs")};
    const QString fileSystem = QString::fromLatin1(volume.fileSystemType());
    const QByteArray device = volume.device();
    if (kNetwork.contains(fileSystem))
        return DriveType::Network;
    if (fileSystem == QLatin1String("iso9660") || fileSystem == QLatin1String("udf") ||
        device.startsWith("/dev/sr"))
        return DriveType::CdRom;
    if (fileSystem == QLatin1String("tmpfs") || fileSystem == QLatin1String("ramfs"))
        return DriveType::RamDisk;
    if (isUserMedia(volume.rootPath()) || removableDevice(device))
        return DriveType::Removable;
    return device.startsWith("/dev/") ? DriveType::Fixed : DriveType::Unknown;
}

QList<MountedVolume> systemVolumes() {
    QList<MountedVolume> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // A file mounted over another (as containers do with /etc/hosts) is no drive.
        if (isSystemMount(root, volume.fileSystemType()) || !QFileInfo(root).isDir())
            continue;
        volumes.append({root, volume.name(), typeOf(volume), volume.isValid() && volume.isReady()});
    }
    return volumes;
}

} // namespace

QList<MountedVolume> MountedVolumes::list() {
    Source given;
    {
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
