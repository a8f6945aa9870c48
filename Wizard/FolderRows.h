#pragma once

#include <QtGlobal>

namespace brv {

class DbConnection;

// Deletes a folder's Folders, Channels and Files rows, in that order, together.
void DeleteFolderRows(DbConnection& db, qint32 folderKey);

} // namespace brv
