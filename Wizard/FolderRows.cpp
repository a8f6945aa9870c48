/*
 * Deletes the folder's rows from three tables inside one transaction.
 */
#include "FolderRows.h"

#include "DbConnection.h"

namespace brv {

void DeleteFolderRows(DbConnection& db, qint32 folderKey) {
    DbConnection::Transaction transaction(db);
    db.exec(QStringLiteral("delete from folders where [key]=?"), {folderKey});
    db.exec(QStringLiteral("delete from channels where [folderkey]=?"), {folderKey});
    db.exec(QStringLiteral("delete from files where [folderkey]=?"), {folderKey});
    transaction.commit();
}

} // namespace brv
