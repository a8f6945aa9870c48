#include "FileLister.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace brv {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class Kind { Other, File, Folder };

// Reads an entry's facts relative to its open folder, following a final link.
template <typename Facts> Kind statAt(int dirFd, const char* name, Facts& file) {
    struct statx sx {};
    if (::statx(dirFd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Kind::Other;
    if (S_ISDIR(sx.stx_mode))
        return Kind::Folder;
    if (!S_ISREG(sx.stx_mode))
        return Kind::Other;
    file.size = qint64(sx.stx_size);
    file.modified = qint64(sx.stx_mtime.tv_sec);
    file.created = (sx.stx_mask & STATX_BTIME) ? qint64(sx.stx_btime.tv_sec) : -1;
    file.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    file.inode = sx.stx_ino;
    file.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    file.createdNanoseconds = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_nsec : 0;
    return Kind::File;
}

bool isLinkAt(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool byName(const FolderEntry& a, const FolderEntry& b) {
    return a.name < b.name;
}

} // namespace

bool FileLister::listFolder(const QString& folder, std::vector<FolderEntry>& files,
                            std::vector<QByteArray>& subFolders) {
    files.clear();
    subFolders.clear();
    const DirHandle dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        FolderEntry file;
        switch (statAt(fd, entry->d_name, file)) {
        case Kind::File:
            file.name = QByteArray(entry->d_name);
            files.push_back(std::move(file));
            break;
        case Kind::Folder:
            // A folder's own entry type tells a link apart without a second look.
            if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && !isLinkAt(fd, entry->d_name)))
                subFolders.emplace_back(entry->d_name);
            break;
        case Kind::Other:
            break;
        }
    }
    std::sort(files.begin(), files.end(), byName);
    std::sort(subFolders.begin(), subFolders.end());
    return true;
}

bool FileLister::listTree(const QString& folder, const Visitor& visit) {
    std::vector<FolderEntry> files;
    std::vector<QByteArray> subFolders;
    if (!listFolder(folder, files, subFolders))
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (FolderEntry& f : files) {
        ListedFile file;
        static_cast<FileFacts&>(file) = f;
        file.folder = prefix;
        file.name = QFile::decodeName(f.name);
        visit(std::move(file));
    }
    for (const QByteArray& sub : subFolders)
        listTree(prefix + QFile::decodeName(sub), visit);
    return true;
}

bool FileLister::stat(const QString& path, ListedFile& file) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    file.folder = path.left(slash + 1);
    file.name = path.mid(slash + 1);
    return statAt(AT_FDCWD, QFile::encodeName(path).constData(), file) == Kind::File;
}

} // namespace brv
