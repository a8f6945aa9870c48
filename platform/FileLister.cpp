#include "FileLister.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace brv {

namespace {

enum class Kind { Other, File, Folder };

// Whether an entry is a symbolic link, where its folder's listing tells.
enum class Link { No, Yes, Unknown };

std::atomic<quint64> entriesLookedAt{0};

bool readStatx(int dirFd, const char* name, int flags, struct statx& sx) {
    return ::statx(dirFd, name, AT_STATX_SYNC_AS_STAT | flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
}

// The file the entry names itself: its device, inode and birth.
template <typename Facts> void takeIdentity(const struct statx& sx, Facts& file) {
    file.created = (sx.stx_mask & STATX_BTIME) ? qint64(sx.stx_btime.tv_sec) : -1;
    file.createdNanoseconds = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_nsec : 0;
    file.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    file.inode = sx.stx_ino;
}

// Reads an entry's facts relative to its open folder, following a final link for what the file holds.
template <typename Facts> Kind statAt(int dirFd, const char* name, Facts& file, Link link) {
    entriesLookedAt.fetch_add(1, std::memory_order_relaxed);
    struct statx sx {};
    if (!readStatx(dirFd, name, 0, sx))
        return Kind::Other;
    if (S_ISDIR(sx.stx_mode))
        return Kind::Folder;
    if (!S_ISREG(sx.stx_mode))
        return Kind::Other;
    file.size = qint64(sx.stx_size);
    file.modified = qint64(sx.stx_mtime.tv_sec);
    file.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
    file.changed = qint64(sx.stx_ctime.tv_sec);
    file.changedNanoseconds = sx.stx_ctime.tv_nsec;
    file.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    takeIdentity(sx, file);
    // A link is known by itself, never as another name of the file it points to: removing it leaves that
    // file alone.
    struct statx own {};
    if (link != Link::No && readStatx(dirFd, name, AT_SYMLINK_NOFOLLOW, own) && S_ISLNK(own.stx_mode))
        takeIdentity(own, file);
    return Kind::File;
}

bool isLinkAt(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A name as QFile::decodeName reads it, which on Linux is UTF-8, without the decoder it sets up every time.
QString decodedName(const char* name) {
    return QString::fromUtf8(name);
}

struct FdCloser {
    explicit FdCloser(int fd) : fd(fd) {}
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int fd;
};

} // namespace

bool FolderListing::read(const QString& folder) {
    m_files.clear();
    m_subFolders.clear();
    m_names.clear();
    m_fileNames.clear();
    m_folderNames.clear();
    const FdCloser dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return false;
    constexpr size_t kBufferSize = 64 * 1024;
    m_buffer.resize(kBufferSize);
    const auto keepName = [this](const char* name) {
        const size_t at = m_names.size();
        m_names.insert(m_names.end(), name, name + std::strlen(name) + 1);
        return at;
    };
    for (;;) {
        const long n = ::getdents64(dir.fd, m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + pos);
            pos += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            File file;
            const Link link = entry->d_type == DT_LNK       ? Link::Yes
                              : entry->d_type == DT_UNKNOWN ? Link::Unknown
                                                            : Link::No;
            switch (statAt(dir.fd, entry->d_name, file, link)) {
            case Kind::File:
                m_fileNames.push_back(keepName(entry->d_name));
                m_files.push_back(file);
                break;
            case Kind::Folder:
                // A folder's own entry type tells a link apart without a second look.
                if (entry->d_type == DT_DIR ||
                    (entry->d_type == DT_UNKNOWN && !isLinkAt(dir.fd, entry->d_name)))
                    m_folderNames.push_back(keepName(entry->d_name));
                break;
            case Kind::Other:
                break;
            }
        }
    }
    // The names are placed once the buffer has stopped growing.
    for (size_t i = 0; i < m_files.size(); ++i)
        m_files[i].name = m_names.data() + m_fileNames[i];
    for (const size_t at : m_folderNames)
        m_subFolders.push_back(m_names.data() + at);
    const auto byBytes = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    std::sort(m_files.begin(), m_files.end(),
              [&](const File& a, const File& b) { return byBytes(a.name, b.name); });
    std::sort(m_subFolders.begin(), m_subFolders.end(), byBytes);
    return true;
}

bool FileLister::listTree(const QString& folder, const Visitor& visit) {
    return listTree(folder, visit, {});
}

bool FileLister::listTree(const QString& folder, const Visitor& visit, const std::function<bool()>& stopped) {
    FolderListing listing;
    return listTreeInto(listing, folder, visit, stopped);
}

// One listing serves the whole walk: a folder's names are taken out of it before the next folder is read.
bool FileLister::listTreeInto(FolderListing& listing, const QString& folder, const Visitor& visit,
                              const std::function<bool()>& stopped) {
    if (!listing.read(folder))
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const FolderListing::File& f : listing.files()) {
        if (stopped && stopped())
            return true;
        ListedFile file;
        static_cast<FileFacts&>(file) = f;
        file.folder = prefix;
        file.name = decodedName(f.name);
        visit(std::move(file));
    }
    QStringList subFolders;
    for (const char* sub : listing.subFolders())
        subFolders << prefix + decodedName(sub);
    for (const QString& sub : std::as_const(subFolders)) {
        if (stopped && stopped())
            break;
        listTreeInto(listing, sub, visit, stopped);
    }
    return true;
}

quint64 FileLister::lookedAtInProcess() {
    return entriesLookedAt.load(std::memory_order_relaxed);
}

bool FileLister::stat(const QString& path, ListedFile& file) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    file.folder = path.left(slash + 1);
    file.name = path.mid(slash + 1);
    return statAt(AT_FDCWD, QFile::encodeName(path).constData(), file, Link::Unknown) == Kind::File;
}

} // namespace brv
