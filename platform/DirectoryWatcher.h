#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <set>

class QSocketNotifier;

namespace brv {

// Change notifications for whole folder trees on one inotify descriptor. Each tree gets an id in the order
// it was added; a change anywhere in a tree marks the tree signalled until the owner takes it, and the lowest
// signalled id is taken first. A tree whose folders cannot all be watched (the watch limit was reached, or
// the folder lies on a network file system whose changes inotify does not see) is polled instead: it is
// marked signalled at every poll interval and the owner compares it.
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
    // The lowest signalled tree, cleared; -1 when none is signalled. Clearing before the owner looks at the
    // folder means a change made while it compares signals the tree again.
    int takeSignalled();
    void setPollInterval(int milliseconds);
    // Whether the folder lies on a file system whose changes made elsewhere never reach inotify.
    static bool isNetworkFileSystem(const QString& path);
    // Marks a tree signalled as a change in it would, so its owner looks at it again.
    void signal(int id);

Q_SIGNALS:
    // A tree became signalled.
    void signalled();
    // The kernel's event queue overflowed: every tree was marked signalled.
    void overflowed();

private:
    struct Tree {
        QString root;
        quint32 mask = 0;
        bool polled = false;
        bool signalled = false;
    };

    void readEvents();
    bool watchFolder(int id, const QString& path);
    bool watchRecursively(int id, const QString& path);
    void dropWatches(int id);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Tree> m_trees;
    QHash<int, std::pair<int, QString>> m_watches; // descriptor -> tree id, folder path
    int m_nextId = 0;
    QTimer m_pollTimer;
};

} // namespace brv
