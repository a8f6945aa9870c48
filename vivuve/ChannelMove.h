#pragma once

#include <QString>
#include <functional>

namespace brv {

class DbConnection;

// Moves a channel to another folder: the user picks the folder, the console rewrites the folder's rows and
// tells the detector (MOVFOLDER), which takes the folder up at its new place and tells the service.
class ChannelMove {
public:
    // The folder icon: taken off the old folder tree and put on the new one.
    struct FolderMarks {
        std::function<void(const QString&)> unmark;
        std::function<void(const QString&)> mark;
    };
    // The marks the program puts on netcast folders (desktop.ini naming the folder icon).
    static FolderMarks FolderIcons();

    ChannelMove(DbConnection& db, const QString& semaphorePath, FolderMarks marks = {});

    // Asks for the new folder until the user picks a usable one or cancels. True when the channel moved.
    bool MoveChannel(qint32 folderKey, const QString& currentPath);
    // Whether a netcast folder has exactly this path.
    bool NetcastingFolder(const QString& path);
    // Points the folder and every file row under it at the new path, in one transaction: only the old
    // folder's prefix of each path is replaced. Then writes MOVFOLDER. False, changing nothing, when the
    // folder has no row or a statement fails.
    bool RenameFolder(qint32 folderKey, const QString& newPath);

    // How long the detector gets to read the semaphore file before the folder icons move.
    void setSemaphorePause(int milliseconds) { m_pauseMs = milliseconds; }

private:
    bool moveRows(qint32 folderKey, const QString& oldPath, const QString& newPath);

    DbConnection& m_db;
    QString m_semaphorePath;
    FolderMarks m_marks;
    int m_pauseMs = 250;
};

} // namespace brv
