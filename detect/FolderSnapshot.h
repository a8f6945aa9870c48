#pragma once

#include "FolderFiles.h"

#include <QString>
#include <map>

namespace brv {

class DbConnection;

// What the database recorded of a folder's files, the baseline its first comparison starts from, kept as
// compactly as the baseline it becomes.
class FolderSnapshot {
public:
    enum class Kind {
        None,     // no live rows: every file on the disk is new
        FromDisk, // no row could be used: the baseline is read from the disk
        Rows,     // the recorded files
    };

    explicit FolderSnapshot(Kind kind = Kind::None) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // A recorded file, by its full path; it makes the snapshot one of rows.
    void add(const QString& completeName, const FolderFiles::Entry& facts);
    // The files by their folders' paths (each ending in "/"), each folder's in order; the snapshot keeps
    // none.
    std::map<QString, FolderFiles> takeFolders();

private:
    Kind m_kind;
    std::map<QString, FolderFiles> m_folders;
};

// Rows with no recorded time or attributes take them from the file on the disk, or are left out when the file
// is gone.
FolderSnapshot BuildFolderSnapshot(DbConnection& db, qint32 folderKey);

} // namespace brv
