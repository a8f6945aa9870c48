/*
 * Deletes a folder's Folders, Channels and Files rows, either in a transaction of its own or
 * within one the caller already holds.
 */
#include "FolderRows.h"

#include "DbConnection.h"

namespace brv {

bool DeleteFolderRows(DbConnection& db, qint32 folderKey) {
    DbConnection::Transaction transaction(db);
    // A failing statement short-circuits past the commit, so nothing of the deletion is committed.
    return transaction.isActive() && DeleteFolderRowsWithin(db, folderKey) && transaction.commit();
}

bool DeleteFolderRowsWithin(DbConnection& db, qint32 folderKey) {
    return db.exec(QStringLiteral("delete from folders where [key]=?"), {folderKey}) &&
           db.exec(QStringLiteral("delete from channels where [folderkey]=?"), {folderKey}) &&
           db.exec(QStringLiteral("delete from files where [folderkey]=?"), {folderKey});
}

} // namespace brv
