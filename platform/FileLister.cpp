#include "FileLister.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brv {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class Kind { Other, File, Folder };

// Reads an entry's facts relative to its open folder, following a final link.
Kind statAt(int dirFd, const char* name, ListedFile& file) {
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
    file.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    return Kind::File;
}

bool isLinkAt(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool listFolder(const QString& folder, const FileLister::Visitor& visit,
                const std::function<bool()>& stopped) {
    const DirHandle dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::vector<QString> subFolders;
    for (const QByteArray& name : names) {
        if (stopped && stopped())
            return true;
        ListedFile file;
        switch (statAt(fd, name.constData(), file)) {
        case Kind::File:
            file.folder = prefix;
            file.name = QFile::decodeName(name);
            visit(std::move(file));
            break;
        case Kind::Folder:
            if (!isLinkAt(fd, name.constData()))
                subFolders.push_back(prefix + QFile::decodeName(name));
            break;
        case Kind::Other:
            break;
        }
    }
    for (const QString& sub : subFolders) {
        listFolder(sub, visit, stopped);
        if (stopped && stopped())
            break;
    }
    return true;
}

} // namespace

bool FileLister::listTree(const QString& folder, const Visitor& visit) {
    return listFolder(folder, visit, {});
}

bool FileLister::listTree(const QString& folder, const Visitor& visit, const std::function<bool()>& stopped) {
    return listFolder(folder, visit, stopped);
}

bool FileLister::stat(const QString& path, ListedFile& file) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    file.folder = path.left(slash + 1);
    file.name = path.mid(slash + 1);
    return statAt(AT_FDCWD, QFile::encodeName(path).constData(), file) == Kind::File;
}

} // namespace brv
