#pragma once

#include "cChangedFile.h"

#include <vector>

namespace brv {

class DbConnection;

// What the database recorded of a folder's files, the baseline its first comparison starts from.
struct FolderSnapshot {
    enum class Kind {
        None,     // no live rows: every file on the disk is new
        FromDisk, // no row could be used: the baseline is read from the disk
        Rows,     // the recorded files
    };
    Kind kind = Kind::None;
    std::vector<cChangedFile> files;
};

// Rows with no recorded time or attributes take them from the file on the disk, or are left out when the file
// is gone.
FolderSnapshot BuildFolderSnapshot(DbConnection& db, qint32 folderKey);

} // namespace brv
