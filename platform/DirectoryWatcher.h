#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace brv {

// The folders of one watched tree that changed, by their path below the tree's root: "" for the root itself,
// "a/b/" (with the final "/") below it.
struct ChangedFolders {
    // Nothing is known but that something changed: the whole tree is to be compared.
    bool whole = false;
    // Folders whose own entries changed: each is listed alone.
    QSet<QString> folders;
    // Folders made or moved into the tree: listed with everything below them.
    QSet<QString> trees;

    bool isEmpty() const { return !whole && folders.isEmpty() && trees.isEmpty(); }
};

// Change notifications for whole folder trees on one inotify descriptor. Each tree gets an id in the order
// it was added; a change anywhere in a tree marks the tree signalled, with the folders that changed, until
// the owner takes it; the lowest signalled id is taken first. Trees may lie inside one another or be added
// twice: a folder's one kernel watch then serves every tree that holds it, with the union of their masks,
// and lives until the last of them is removed. A tree whose folders cannot all be watched (the watch limit
// was reached, or the folder lies on a network file system whose changes inotify does not see) is polled
// instead: it is marked signalled as a whole at every poll interval.
//
// Paths stay the bytes the disk gives wherever the watcher meets the disk, so a folder whose name is not text
// is watched like any other; only the folders reported as changed are turned into text.
class DirectoryWatcher : public QObject {
    Q_OBJECT
public:
    // What changes count, by the numbers of the change filters the system was written for.
    enum Filter : quint32 {
        FileName = 0x1,
        DirName = 0x2,
        Attributes = 0x4,
        Size = 0x8,
        LastWrite = 0x10,
    };
    enum class Mode { Auto, Poll };

    explicit DirectoryWatcher(QObject* parent = nullptr);
    ~DirectoryWatcher() override;

    // Starts watching the folder and every folder below it. Returns the tree's id, or -1 with the reason in
    // error when the folder does not exist or no watch can be set up at all.
    int addTree(const QString& path, quint32 filter, Mode mode = Mode::Auto, QString* error = nullptr);
    void removeTree(int id);
    void removeAll();

    bool isPolled(int id) const;
    bool isSignalled(int id) const;
    // The lowest signalled tree, cleared, with what changed in it; -1 when none is signalled. Clearing before
    // the owner looks at the folders means a change made while it compares signals the tree again.
    int takeSignalled(ChangedFolders* changed = nullptr);
    void setPollInterval(int milliseconds);
    // Whether the folder lies on a file system whose changes made elsewhere never reach inotify.
    static bool isNetworkFileSystem(const QString& path);
    // Marks a whole tree signalled, so its owner compares all of it again.
    void signal(int id);
    // The kernel watches held, each counted once however many trees share it.
    int watchCount() const { return int(m_watches.size()); }

Q_SIGNALS:
    // A tree became signalled.
    void signalled();
    // The kernel's event queue overflowed: every tree was marked signalled.
    void overflowed();

private:
    struct Tree {
        QByteArray root;
        quint32 mask = 0;
        bool polled = false;
        bool signalled = false;
        ChangedFolders changed;
    };
    // One kernel watch: the folder as each tree that holds it knows it.
    struct Watch {
        std::vector<std::pair<int, QByteArray>> trees;
    };

    void readEvents();
    void handleEvent(int wd, quint32 mask, const QByteArray& name);
    bool watchFolder(int id, const QByteArray& path);
    bool watchRecursively(int id, const QByteArray& path);
    void dropWatches(int id);
    void dropBelow(int id, const QByteArray& folder);
    void release(int wd, int id);
    // Marks the tree signalled for a change in the folder at path; tree names a folder made or moved into it.
    void mark(int id, const QByteArray& path, const QByteArray& tree = QByteArray());
    void markPolled(int id);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Tree> m_trees;
    QHash<int, Watch> m_watches; // descriptor -> the trees that hold it
    int m_nextId = 0;
    QTimer m_pollTimer;
};

} // namespace brv
