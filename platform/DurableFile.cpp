/*
 * Writes a file whole through a temporary sibling that is synced, renamed over the target and
 * followed by a sync of its folder, and reads a small file at a path while sorting out what stands
 * there. writeAll and readUpTo are the loops both rely on, carrying on through partial transfers
 * and EINTR.
 */
#include "DurableFile.h"

#include "LockFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

// A zero-byte write counts as failure, so the loop cannot spin without making progress.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The buffer is sized to the limit up front and cut back to what was read, so a longer file yields
// only its first limit bytes.
bool readUpTo(int fd, qint64 limit, QByteArray& data) {
    data.resize(qsizetype(limit));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    data.truncate(done);
    return true;
}

// A rename reaches the disk with its folder.
bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool WriteDurably(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                  QString& error) {
    const auto fail = [&](const char* what) {
        error = QStringLiteral("Cannot %1 %2: %3")
                    .arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    // mkstemp fills the six X's with a unique suffix and makes the file beside its target, so the
    // rename stays within one file system.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail("write");
    const bool written = ::fchmod(fd, FileModeOf(permissions)) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    // close may overwrite errno, so the write's errno is kept for the message.
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        errno = writeErrno;
        return fail("write");
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int renameErrno = errno;
        ::unlink(temp.constData());
        errno = renameErrno;
        return fail("place");
    }
    // A failure here comes after the rename: the new content is already in place, only not yet
    // known to be on the disk.
    if (!syncFolder(QFileInfo(path).absolutePath()))
        return fail("sync the folder of");
    return true;
}

SmallFile ReadSmallFile(const QString& path, qint64 limit) {
    const auto unreadable = [] {
        return SmallFile{SmallFile::Kind::Unreadable, {}, QString::fromLocal8Bit(strerror(errno))};
    };
    // O_NONBLOCK keeps a pipe with no writer from stalling the open, and O_NOFOLLOW makes a final
    // link fail with ELOOP.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The default SmallFile has the Missing kind.
        if (errno == ENOENT)
            return {};
        // A link is refused by its name; a socket cannot be opened at all.
        if (errno == ELOOP || errno == ENXIO)
            return {SmallFile::Kind::NotRegular, {}, {}};
        return unreadable();
    }
    SmallFile file{SmallFile::Kind::Regular, {}, {}};
    struct stat st {};
    // Checking the open descriptor examines the very file that was opened, not whatever stands at
    // the path by now.
    if (::fstat(fd, &st) != 0)
        file = unreadable();
    else if (!S_ISREG(st.st_mode))
        file.What = SmallFile::Kind::NotRegular;
    else if (!readUpTo(fd, limit, file.Content))
        file = unreadable();
    ::close(fd);
    return file;
}

} // namespace brv
