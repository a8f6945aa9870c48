#pragma once

#include "cChangedFile.h"

#include <QString>
#include <functional>

namespace brv {

class DbConnection;
class cExclusionMgr;
class cNewItems;

// Applies the change records of the folder comparison to the Files rows: new, changed, renamed and vanished
// files become flags that the next change index sends. Files in the semaphore folder are commands, handed on
// by name.
class ChangeRecorder {
public:
    using SemaphoreHandler = std::function<void(const QString& name)>;

    ChangeRecorder(DbConnection& db, const QString& semaphoreFolder, cExclusionMgr& exclusions,
                   cNewItems& newItems, qint32& exAlerts, SemaphoreHandler onSemaphore);

    void RecordChange(const cChangedFile& change);

    // A file's title (its name without extension) or, for an Internet shortcut, the BASEURL it points to.
    static QString GetShortcutField(const QString& path, const QString& field);

private:
    void recordNew(const cChangedFile& change);
    void recordChanged(const cChangedFile& change);
    void recordRenamed(const cChangedFile& change);
    void recordVanished(const cChangedFile& change);
    QVariant rowKey(const cChangedFile& change);
    // Inserts the file's row, or takes over the one recorded at its path; returns its key.
    QVariant writeFileRow(const cChangedFile& change, bool isNew);

    DbConnection& m_db;
    QString m_semaphoreFolder;
    cExclusionMgr& m_exclusions;
    cNewItems& m_newItems;
    qint32& m_exAlerts;
    SemaphoreHandler m_onSemaphore;
};

} // namespace brv
