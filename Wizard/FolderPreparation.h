#pragma once

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>

namespace brv {

class DbConnection;
class cExclusionMgr;

// The outcome of a preparation that yields no folder; callers treat any value not above 0 as no folder.
enum PrepResult : qint32 {
    PrepNotWholeFolder = -1, // a file was given and the user declined to netcast its whole folder
    PrepDeclined = -2,       // declined after the large-folder warning or the empty-folder question
    PrepAborted = -3,        // the path is missing or unreadable, or the count or the scan was cancelled
};

// Turns the path the wizard was given (a folder, a file, or a shortcut) into a netcast folder of the
// database: finds or creates its Folders row, warns about a large new folder and scans the folder's files
// into Files rows. Questions go through the prompter. The count and the scan run on a worker thread while
// this thread's events run, so a window can show Status() and call Abort() meanwhile.
class FolderPreparation {
public:
    // A new folder of more counted files than this asks before it is scanned.
    static constexpr int kLargeFolderCount = 500;

    FolderPreparation(DbConnection& db, cExclusionMgr& exclusions);

    // The folder key, or a PrepResult. On success path becomes the prepared folder's path; isNew tells
    // whether this preparation made the Folders row. Any failure once the row exists undoes the
    // preparation (Rollback).
    qint32 PrepareFolder(QString& path, bool& isNew);
    // The folder is given up as a cancelled wizard gives it up (Undo).
    void Rollback(qint32 folderKey);
    // A preparation that ends without its channel kept, however the wizard ends it: a new folder that no
    // other wizard prepares loses its rows; an existing folder's files keep their flags and return to the
    // detector, which is told, so the changes that wait for the service go as soon as it answers.
    static bool Undo(DbConnection& db, qint32 folderKey);

    // Both may be called from any thread.
    void Abort() { m_abort = true; }
    bool aborted() const { return m_abort; }
    QString Status() const;
    // Called with every status line as it is set, on the thread that sets it (a worker during the count and
    // the scan); for observers that must follow every step, such as tests.
    void setStatusObserver(std::function<void(const QString&)> observer) { m_observer = std::move(observer); }

private:
    // Finds the folder the path stands for: 0, or a PrepResult when there is none.
    qint32 resolveFolder(const QString& given, QString& folder);
    qint32 findOrAddFolder(const QString& folder, bool& isNew);
    // Whether the folder holds at most kLargeFolderCount counted files.
    bool countFolderFiles(const QString& folder);
    qint32 scanFolder(const QString& folder, qint32 folderKey);
    void setStatus(const QString& status);

    DbConnection& m_db;
    cExclusionMgr& m_exclusions;
    std::atomic_bool m_abort = false;
    mutable QMutex m_statusLock;
    QString m_status;
    std::function<void(const QString&)> m_observer;
};

// The folder a shortcut leads to; "" when the path is no shortcut or its target is no existing folder.
QString ShortcutTarget(const QString& linkPath);

} // namespace brv
