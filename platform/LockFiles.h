#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brv {

// The mode bits of a file created with these permissions.
inline mode_t FileModeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (p.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// Opens (creating it when missing) a lock file with these access flags, never through a link, and gives a
// file it created exactly these permissions, whatever the umask. The descriptor, or -1 with the reason in
// error.
inline int OpenLockFile(const QString& path, int accessFlags, QFileDevice::Permissions permissions,
                        QString& error) {
    const mode_t mode = FileModeOf(permissions);
    const int fd =
        ::open(QFile::encodeName(path).constData(), accessFlags | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        error = QStringLiteral("Cannot open the lock file %1: %2")
                    .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    // The umask narrows a new file's mode; only its owner can widen it again.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != mode)
        ::fchmod(fd, mode);
    return fd;
}

} // namespace brv
