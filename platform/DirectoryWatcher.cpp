#include "DirectoryWatcher.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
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
    tree.root = QFileInfo(path).absoluteFilePath();
    tree.mask = inotifyMask(filter);
    tree.polled =
        mode == Mode::Poll || m_fd < 0 || isNetworkFileSystem(tree.root) || !watchRecursively(id, tree.root);
    if (tree.polled) {
        // Partly watched trees are polled as a whole; their watches would only add noise.
        dropWatches(id);
        m_pollTimer.start();
    }
    return id;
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

int DirectoryWatcher::takeSignalled() {
    for (auto& [id, tree] : m_trees) {
        if (tree.signalled) {
            tree.signalled = false;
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
    if (it == m_trees.end() || it->second.signalled)
        return;
    it->second.signalled = true;
    Q_EMIT signalled();
}

bool DirectoryWatcher::watchFolder(int id, const QString& path) {
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), m_trees[id].mask);
    if (wd < 0)
        return errno == ENOENT || errno == ENOTDIR; // vanished meanwhile: nothing left to watch there
    m_watches.insert(wd, {id, path});
    return true;
}

bool DirectoryWatcher::watchRecursively(int id, const QString& path) {
    if (!watchFolder(id, path))
        return false;
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!watchFolder(id, it.next()))
            return false;
    }
    return true;
}

void DirectoryWatcher::dropWatches(int id) {
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->first == id) {
            ::inotify_rm_watch(m_fd, it.key());
            it = m_watches.erase(it);
        } else {
            ++it;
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
            const auto watch = m_watches.constFind(event->wd);
            if (watch == m_watches.cend())
                continue;
            const auto [id, folder] = *watch;
            if (event->mask & IN_IGNORED) {
                m_watches.remove(event->wd);
                continue;
            }
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                const QString child = folder + QLatin1Char('/') + QFile::decodeName(event->name);
                if (!watchRecursively(id, child)) {
                    m_trees[id].polled = true;
                    m_pollTimer.start();
                }
            }
            signal(id);
        }
    }
}

} // namespace brv
