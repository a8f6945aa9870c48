/*
 * Reads a folder's live file rows from the database into one FolderFiles per folder path. Rows
 * that lack a modification time or attributes take those facts from the file on disk.
 * BuildFolderSnapshot streams the rows into add, which files each row under its path up to and
 * including the last slash. takeFolders sorts each folder and hands the whole map over, leaving
 * the snapshot empty. The kind records whether rows were used, none existed, or rows existed but
 * none could be used.
 */
#include "FolderSnapshot.h"

#include "FileLister.h"
#include "Standard_Functions.h"
#include "cChangedFile.h"
#include "index/BRV_ContentIndex.h"
#include "store/DbConnection.h"
#include "store/FileIdentities.h"

#include <QFile>
#include <QSqlError>

namespace brv {

namespace {

// -1 marks a database value that does not hold a valid time.
qint64 secondsOf(const QVariant& value) {
    const QDateTime time = DbConnection::fromDbTime(value);
    return time.isValid() ? time.toSecsSinceEpoch() : -1;
}

bool isBlank(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

} // namespace

void FolderSnapshot::add(const QString& completeName, const FolderFiles::Entry& facts) {
    m_kind = Kind::Rows;
    const qsizetype slash = completeName.lastIndexOf(QLatin1Char('/'));
    // For "a/b/c.txt" slash is 3, so the folder key is "a/b/" and "c.txt" is stored in the local
    // 8-bit file encoding; a path with no slash gives an empty folder key and the whole path as
    // the name.
    m_folders[completeName.left(slash + 1)].add(QFile::encodeName(completeName.mid(slash + 1)).constData(),
                                                facts);
}

std::map<QString, FolderFiles> FolderSnapshot::takeFolders() {
    for (auto& [folder, files] : m_folders)
        files.sort();
    return std::exchange(m_folders, {});
}

FolderSnapshot BuildFolderSnapshot(DbConnection& db, qint32 folderKey) {
    // Read row by row, never held whole: a large folder's rows would take many times its baseline. In the
    // order of the index on folder and path, which needs no sorting, and is each folder's order already.
    QSqlQuery rows = OpenRows(
        db,
        QStringLiteral("select f.[Path], f.[CreateDateTime], f.[ModDateTime], f.[Size], "
                       "f.[Attributes], ") +
            FileIdentities::JoinedColumns + QStringLiteral(" from files as f") + FileIdentities::Join +
            QStringLiteral(" where f.[deleted]=0 and f.[folderkey]=? order by f.[path]"),
        {folderKey});
    // A query that cannot run is recorded on the connection and yields a snapshot of kind None.
    if (!rows.isActive()) {
        db.recordFailure(rows.lastError().text());
        return FolderSnapshot();
    }
    FolderSnapshot snapshot;
    bool anyRow = false;
    while (rows.next()) {
        anyRow = true;
        const QString completeName = rows.value(0).toString();
        FolderFiles::Entry entry;
        entry.size = rows.value(3).toLongLong();
        const FileIdentity identity = FileIdentities::Read(rows, 5);
        entry.device = identity.device;
        entry.inode = identity.inode;
        entry.createdNanoseconds = identity.createdNanoseconds;
        if (isBlank(rows.value(2)) || isBlank(rows.value(4))) {
            ListedFile onDisk;
            // A row whose file can no longer be stat-ed is left out of the snapshot.
            if (!FileLister::stat(completeName, onDisk))
                continue;
            entry.modified = onDisk.modified;
            entry.created = onDisk.created;
            entry.attr = AttrArchive | (onDisk.readOnly ? AttrReadOnly : 0);
        } else {
            entry.modified = secondsOf(rows.value(2));
            entry.created = secondsOf(rows.value(1));
            entry.attr = rows.value(4).toInt();
        }
        snapshot.add(completeName, entry);
    }
    // Rows were read but every one was left out, so nothing reached add and the kind is still
    // None; FromDisk is returned instead.
    if (anyRow && snapshot.kind() == FolderSnapshot::Kind::None)
        return FolderSnapshot(FolderSnapshot::Kind::FromDisk);
    return snapshot;
}

} // namespace brv
