#pragma once

#include <QtGlobal>

namespace brv {

class DbConnection;

// Deletes a folder's Folders, Channels and Files rows, in that order, together.
bool DeleteFolderRows(DbConnection& db, qint32 folderKey);
// The same inside a write transaction the caller holds. False when a statement failed.
bool DeleteFolderRowsWithin(DbConnection& db, qint32 folderKey);

} // namespace brv
