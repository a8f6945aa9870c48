#include "FolderSnapshot.h"

#include "DbConnection.h"
#include "FileLister.h"
#include "Standard_Functions.h"

namespace brv {

namespace {

qint64 secondsOf(const QVariant& value) {
    const QDateTime time = DbConnection::fromDbTime(value);
    return time.isValid() ? time.toSecsSinceEpoch() : -1;
}

bool isBlank(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

} // namespace

FolderSnapshot BuildFolderSnapshot(DbConnection& db, qint32 folderKey) {
    QSqlQuery rows =
        db.query(QStringLiteral("select [Filename], [Path], [CreateDateTime], [ModDateTime], [Size], "
                                "[Attributes] from files where [deleted]=0 and [folderkey]=? "
                                "order by [key]"),
                 {folderKey});
    FolderSnapshot snapshot;
    bool anyRow = false;
    while (rows.next()) {
        anyRow = true;
        cChangedFile entry;
        entry.FolderKey = folderKey;
        entry.Name = rows.value(0).toString();
        entry.CompleteName = rows.value(1).toString();
        entry.path = GetParentPath(entry.CompleteName) + QLatin1Char('/');
        entry.Size = rows.value(4).toLongLong();
        if (isBlank(rows.value(3)) || isBlank(rows.value(5))) {
            ListedFile onDisk;
            if (!FileLister::stat(entry.CompleteName, onDisk))
                continue;
            entry.LastModified = onDisk.modified;
            entry.Created = onDisk.created;
            entry.Attr = AttrArchive | (onDisk.readOnly ? AttrReadOnly : 0);
        } else {
            entry.LastModified = secondsOf(rows.value(3));
            entry.Created = secondsOf(rows.value(2));
            entry.Attr = rows.value(5).toInt();
        }
        snapshot.files.push_back(std::move(entry));
    }
    if (!anyRow)
        snapshot.kind = FolderSnapshot::Kind::None;
    else
        snapshot.kind = snapshot.files.empty() ? FolderSnapshot::Kind::FromDisk : FolderSnapshot::Kind::Rows;
    return snapshot;
}

} // namespace brv
