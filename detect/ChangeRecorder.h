#pragma once

#include "cChangedFile.h"
#include "store/FileIdentities.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace brv {

class DbConnection;
class cExclusionMgr;
class cNewItems;

// Applies the change records of the folder comparison to the Files rows: new, changed, renamed and vanished
// files become flags that the next change index sends. Files in the semaphore folder are commands, handed on
// by name.
//
// A batch of records goes into one transaction. A record whose statement fails is not lost: it and the ones
// after it are left for a later try, in their order, and nothing of it is written.
class ChangeRecorder {
public:
    using SemaphoreHandler = std::function<void(const QString& name)>;

    ChangeRecorder(DbConnection& db, const QString& semaphoreFolder, cExclusionMgr& exclusions,
                   cNewItems& newItems, qint32& exAlerts, SemaphoreHandler onSemaphore);

    // False when a statement failed; the record left nothing behind.
    bool RecordChange(const cChangedFile& change);
    // Applies the records in order and returns how many were applied.
    size_t RecordChanges(const std::vector<cChangedFile>& changes);

    // Whether the document on its way to the service carries the row of that key; rows it may carry are
    // never dropped unheard.
    void setCarried(std::function<bool(qint64 key)> carried) { m_carried = std::move(carried); }

    // A file's title (its name without extension) or, for an Internet shortcut, the BASEURL it points to.
    static QString GetShortcutField(const QString& path, const QString& field);
    // The record is a file in the semaphore folder: a command, not a media change.
    bool isSemaphore(const cChangedFile& change) const;

private:
    // Applies one media record inside the open transaction; false when a statement failed.
    bool apply(const cChangedFile& change);
    // Applies records from the first on until a semaphore record or a failure; returns how many.
    size_t applyBatch(const std::vector<cChangedFile>& changes, size_t first);
    bool recordNew(const cChangedFile& change);
    bool recordChanged(const cChangedFile& change);
    bool recordRenamed(const cChangedFile& change);
    bool recordVanished(const cChangedFile& change);
    // A vanished name of a file that keeps another name its rows recorded (a hard link): where the name went
    // was the one the service knew the file by first, its row takes the name that stays (true); else the
    // name's own row is to go (false). Nothing when a statement failed.
    std::optional<bool> keepOtherName(const cChangedFile& change);
    // Before the row of key takes the renamed file's name: other rows of the same file at that name go.
    bool dropOtherName(const cChangedFile& change, qint64 key);
    // The row's file is gone: deleted where the service never heard of it, else flagged Deleted.
    bool dropRow(qint64 key);
    // The file a rename record names as its former one.
    static cChangedFile formerFile(const cChangedFile& renamed);
    // The key of the file's row, the live one first; invalid when there is none, nothing when the look-up
    // failed.
    std::optional<QVariant> rowKey(const qint32 folderKey, const QString& path);
    // Inserts the file's row, or takes over the one recorded at its path; returns its key, invalid when the
    // file has no row and is gone, or nothing when a statement failed.
    std::optional<QVariant> writeFileRow(const cChangedFile& change, bool isNew);

    DbConnection& m_db;
    QString m_semaphoreFolder;
    cExclusionMgr& m_exclusions;
    cNewItems& m_newItems;
    qint32& m_exAlerts;
    SemaphoreHandler m_onSemaphore;
    // What the batch does to NewItems (a key added, or taken off), done once its transaction is committed.
    std::vector<std::pair<bool, qint32>> m_offers;
    FileIdentities m_identities;
    std::function<bool(qint64 key)> m_carried;
};

} // namespace brv
