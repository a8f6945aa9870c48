#include "DirectoryWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace brv {

namespace {

constexpr int kDefaultPollMs = 3000;

quint32 inotifyMask(quint32 filter) {
    // Folder appearance and disappearance always count, so new sub-folders get their own watch.
    quint32 mask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (filter & (DirectoryWatcher::Size | DirectoryWatcher::LastWrite))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & DirectoryWatcher::Attributes)
        mask |= IN_ATTRIB;
    return mask;
}

// The folder's path below the tree's root, "" for the root itself, "a/b/" below it; nothing when it lies
// outside.
std::optional<QByteArray> relativeTo(const QByteArray& root, const QByteArray& folder) {
    if (folder == root)
        return QByteArray();
    if (folder.size() > root.size() && folder.startsWith(root) && folder[root.size()] == '/')
        return folder.mid(root.size() + 1) + '/';
    return std::nullopt;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names of the folder's sub-folders as the disk gives them, leaving out links and names beginning with
// "."; empty when the folder cannot be read.
std::vector<QByteArray> subFolders(const QByteArray& path) {
    std::vector<QByteArray> names;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        if (folder)
            names.emplace_back(entry->d_name);
    }
    return names;
}

} // namespace

bool DirectoryWatcher::isNetworkFileSystem(const QString& path) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    constexpr std::array<unsigned long, 9> kRemote = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x5346414F, // AFS
        0x01021997, // 9P
        0x73757245, // CODA
        0x65735546, // FUSE (sshfs and the like)
        0x564C,     // NCP
    };
    for (const unsigned long magic : kRemote) {
        if (static_cast<unsigned long>(info.f_type) == magic)
            return true;
    }
    return false;
}

DirectoryWatcher::DirectoryWatcher(QObject* parent) : QObject(parent) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &DirectoryWatcher::readEvents);
    }
    m_pollTimer.setInterval(kDefaultPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        for (auto& [id, tree] : m_trees) {
            if (tree.polled)
                signal(id);
        }
    });
}

DirectoryWatcher::~DirectoryWatcher() {
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

int DirectoryWatcher::addTree(const QString& path, quint32 filter, Mode mode, QString* error) {
    if (!QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("The system cannot find the specified folder.");
        return -1;
    }
    const int id = m_nextId++;
    Tree& tree = m_trees[id];
    // Events are placed in the tree by their folders' paths, which are made from this one.
    tree.root = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    tree.mask = inotifyMask(filter);
    if (mode == Mode::Poll || m_fd < 0 || isNetworkFileSystem(path) || !watchRecursively(id, tree.root))
        markPolled(id);
    return id;
}

void DirectoryWatcher::markPolled(int id) {
    // Partly watched trees are polled as a whole; their watches would only add noise.
    dropWatches(id);
    m_trees[id].polled = true;
    m_pollTimer.start();
}

void DirectoryWatcher::removeTree(int id) {
    dropWatches(id);
    m_trees.erase(id);
}

void DirectoryWatcher::removeAll() {
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        ::inotify_rm_watch(m_fd, it.key());
    m_watches.clear();
    m_trees.clear();
    m_pollTimer.stop();
}

bool DirectoryWatcher::isPolled(int id) const {
    const auto it = m_trees.find(id);
    return it != m_trees.end() && it->second.polled;
}

bool DirectoryWatcher::isSignalled(int id) const {
    const auto it = m_trees.find(id);
    return it != m_trees.end() && it->second.signalled;
}

int DirectoryWatcher::takeSignalled(ChangedFolders* changed) {
    for (auto& [id, tree] : m_trees) {
        if (tree.signalled) {
            tree.signalled = false;
            if (changed)
                *changed = std::move(tree.changed);
            tree.changed = {};
            return id;
        }
    }
    return -1;
}

void DirectoryWatcher::setPollInterval(int milliseconds) {
    m_pollTimer.setInterval(milliseconds);
}

void DirectoryWatcher::signal(int id) {
    const auto it = m_trees.find(id);
    if (it == m_trees.end())
        return;
    it->second.changed.whole = true;
    if (it->second.signalled)
        return;
    it->second.signalled = true;
    Q_EMIT signalled();
}

bool DirectoryWatcher::watchFolder(int id, const QByteArray& path) {
    // The mask is added to what other trees asked of the same folder, never put in its place.
    const int wd = ::inotify_add_watch(m_fd, path.constData(), m_trees[id].mask | IN_MASK_ADD);
    if (wd < 0)
        return errno == ENOENT || errno == ENOTDIR; // vanished meanwhile: nothing left to watch there
    Watch& watch = m_watches[wd];
    for (auto& [tree, folder] : watch.trees) {
        if (tree == id) {
            folder = path;
            return true;
        }
    }
    watch.trees.emplace_back(id, path);
    return true;
}

bool DirectoryWatcher::watchRecursively(int id, const QByteArray& path) {
    if (!watchFolder(id, path))
        return false;
    // Folders whose names begin with "." are left out of every listing, and so out of the watches.
    for (const QByteArray& name : subFolders(path)) {
        if (!watchRecursively(id, path + '/' + name))
            return false;
    }
    return true;
}

void DirectoryWatcher::release(int wd, int id) {
    const auto found = m_watches.find(wd);
    if (found == m_watches.end())
        return;
    auto& trees = found->trees;
    trees.erase(std::remove_if(trees.begin(), trees.end(), [id](const auto& t) { return t.first == id; }),
                trees.end());
    if (trees.empty()) {
        ::inotify_rm_watch(m_fd, wd);
        m_watches.erase(found);
        return;
    }
    // The trees left keep the folder with their own masks alone.
    quint32 mask = 0;
    for (const auto& [tree, folder] : trees)
        mask |= m_trees[tree].mask;
    ::inotify_add_watch(m_fd, trees.front().second.constData(), mask);
}

void DirectoryWatcher::dropWatches(int id) {
    std::vector<int> held;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        for (const auto& [tree, folder] : it->trees) {
            if (tree == id)
                held.push_back(it.key());
        }
    }
    for (const int wd : held)
        release(wd, id);
}

void DirectoryWatcher::dropBelow(int id, const QByteArray& folder) {
    const QByteArray below = folder + '/';
    std::vector<int> held;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        for (const auto& [tree, path] : it->trees) {
            if (tree == id && (path == folder || path.startsWith(below)))
                held.push_back(it.key());
        }
    }
    for (const int wd : held)
        release(wd, id);
}

void DirectoryWatcher::mark(int id, const QByteArray& path, const QByteArray& tree) {
    const auto it = m_trees.find(id);
    if (it == m_trees.end())
        return;
    ChangedFolders& changed = it->second.changed;
    const std::optional<QByteArray> relative = relativeTo(it->second.root, path);
    if (!relative) {
        changed.whole = true;
    } else {
        changed.folders.insert(QFile::decodeName(*relative));
        if (!tree.isEmpty())
            changed.trees.insert(QFile::decodeName(*relative + tree + '/'));
    }
    if (it->second.signalled)
        return;
    it->second.signalled = true;
    Q_EMIT signalled();
}

void DirectoryWatcher::handleEvent(int wd, quint32 mask, const QByteArray& name) {
    const auto found = m_watches.constFind(wd);
    if (found == m_watches.cend())
        return;
    if (mask & IN_IGNORED) {
        m_watches.remove(wd);
        return;
    }
    // Watching new folders changes the table: work on a copy of the holders.
    const auto holders = found->trees;
    for (const auto& [id, path] : holders) {
        // A watch shared with a tree that asked for more reports events this tree did not ask for.
        if ((mask & m_trees[id].mask & IN_ALL_EVENTS) == 0)
            continue;
        const bool folderEvent = (mask & IN_ISDIR) && !name.isEmpty();
        if (folderEvent && name.startsWith('.')) {
            if (mask & IN_MOVED_FROM)
                dropBelow(id, path + '/' + name);
            mark(id, path);
        } else if (folderEvent && (mask & (IN_CREATE | IN_MOVED_TO))) {
            if (!m_trees[id].polled && !watchRecursively(id, path + '/' + name))
                markPolled(id);
            mark(id, path, name);
        } else if (folderEvent && (mask & IN_MOVED_FROM)) {
            // A folder moved away keeps its watches under its old path: they go, and come back under the new
            // path if it was moved within the tree.
            dropBelow(id, path + '/' + name);
            mark(id, path);
        } else {
            mark(id, path);
        }
    }
}

void DirectoryWatcher::readEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t pos = 0; pos < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
            pos += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                for (auto& [id, tree] : m_trees)
                    signal(id);
                Q_EMIT overflowed();
                continue;
            }
            handleEvent(event->wd, event->mask, event->len > 0 ? QByteArray(event->name) : QByteArray());
        }
    }
}

} // namespace brv
