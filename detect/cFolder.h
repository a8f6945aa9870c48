#pragma once

#include "cChangedFile.h"

#include <QHash>
#include <QString>
#include <vector>

namespace brv {

// One watched folder: what the database last recorded of it (the baseline), compared with the disk each time
// the folder changes. The differences become change records in Changes.
class cFolder {
public:
    cFolder(const QString& folderPath, qint32 key);

    const QString& path() const { return m_path; }
    qint32 Key() const { return m_key; }
    bool PendingWizChange = false;

    // The baseline becomes a listing of the disk, or the given entries.
    void Fill();
    void FillFrom(std::vector<cChangedFile> entries);
    const std::vector<cChangedFile>& baseline() const { return m_baseline; }

    // Lists the folder and appends the change records found. True when the comparison left differences for a
    // further check, which the caller then runs at once: vanished files wait until nothing new was found, and
    // a new file waits while more files vanished than appeared.
    bool Check();
    std::vector<cChangedFile>& Changes() { return m_changes; }

    // The old folder extended by the parts of the new folder that lie deeper than the old one.
    static QString RebuildOldPath(const QString& oldFolder, const QString& newFolder);

private:
    std::vector<cChangedFile> list() const;
    void addToBaseline(const cChangedFile& entry);
    void reindex();
    void recordRename(const cChangedFile& now, const cChangedFile& before, const QString& oldFolder);
    void checkFolderRename(const std::vector<cChangedFile>& listing, const std::vector<int>& appeared,
                           const std::vector<int>& vanished);
    void pairOneByOne(const std::vector<cChangedFile>& listing, const std::vector<int>& appeared,
                      const std::vector<int>& vanished);

    QString m_path;
    qint32 m_key;
    std::vector<cChangedFile> m_baseline;
    QHash<QString, int> m_index; // CompleteName -> position in m_baseline
    std::vector<cChangedFile> m_changes;
};

} // namespace brv
