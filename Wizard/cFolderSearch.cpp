#include "cFolderSearch.h"

#include "DbConnection.h"
#include "FileLister.h"
#include "Standard_Functions.h"
#include "cExclusionMgr.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace brv {

namespace {

QDateTime fileTime(qint64 seconds) {
    return seconds < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QVariant dbTime(const QDateTime& time) {
    return time.isValid() ? QVariant(DbConnection::toDbTime(time)) : QVariant(QMetaType(QMetaType::QString));
}

// The folder's rows by exact path, read once: a look-up per file would scan the table each time.
QHash<QString, qint64> storedRows(DbConnection& db, qint32 folderKey) {
    QHash<QString, qint64> rows;
    QSqlQuery q =
        db.query(QStringLiteral("select [key], [path] from files where [folderkey]=?"), {folderKey});
    while (q.next())
        rows.insert(q.value(1).toString(), q.value(0).toLongLong());
    return rows;
}

} // namespace

bool cFolderSearch::Search(cExclusionMgr& exclusions, const std::atomic_bool& abort, const Status& status) {
    Files.clear();
    AlertCount = 0;
    if (!FolderExists(path))
        return !abort;
    const auto stopped = [&abort] { return abort.load(); };
    FileLister::listTree(
        path,
        [&](ListedFile&& listed) {
            const QString complete = listed.folder + listed.name;
            if (exclusions.IsExcludedListed(complete, listed.size)) {
                if (exclusions.AlertLast)
                    ++AlertCount;
                return;
            }
            if (status)
                status(QStringLiteral("Indexing: ") + complete.trimmed());
            cFileSearch file;
            file.Name = std::move(listed.name);
            file.Size = listed.size;
            file.Created = fileTime(listed.created);
            file.LastModified = fileTime(listed.modified);
            file.Attributes = AttributeArchive | (listed.readOnly ? AttributeReadOnly : 0);
            file.path = std::move(listed.folder);
            file.CompletePath = complete;
            Files.push_back(std::move(file));
        },
        stopped);
    return !abort;
}

bool cFolderSearch::SaveToDB(DbConnection& db, qint32 folderKey, const std::atomic_bool& abort,
                             QString& error) const {
    error.clear();
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive()) {
        error = db.lastError();
        return false;
    }
    const QHash<QString, qint64> stored = storedRows(db, folderKey);
    QSqlQuery insert(db.database());
    QSqlQuery update(db.database());
    const bool prepared =
        insert.prepare(QStringLiteral(
            "insert into files ([FolderKey], [New], [Changed], [Version], [Filename], [Path], [Size], "
            "[Attributes], [CreateDateTime], [ModDateTime], [WizardChange], [UserKey], [Cargo], [Title], "
            "[Renamed], [Deleted]) values (?, 1, 0, 1, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, 0, 0)")) &&
        update.prepare(QStringLiteral(
            "update files set [New]=0, [Filename]=?, [Path]=?, [Size]=?, [Attributes]=?, [CreateDateTime]=?, "
            "[ModDateTime]=?, [WizardChange]=1, [UserKey]=1, [Cargo]=?, "
            "[Title]=CASE WHEN [Title] IS NULL OR trim([Title])='' THEN ? ELSE [Title] END, "
            "[Renamed]=0, [Deleted]=0 where [key]=?"));
    if (!prepared) {
        error = insert.lastError().text() + update.lastError().text();
        return false;
    }
    for (const cFileSearch& file : Files) {
        if (abort)
            return false;
        const QVariantList facts = {file.Name,
                                    file.CompletePath,
                                    file.Size,
                                    file.Attributes,
                                    dbTime(file.Created),
                                    dbTime(file.LastModified),
                                    UrlFileValue(file.CompletePath, QStringLiteral("CARGO")),
                                    UrlFileValue(file.CompletePath, QStringLiteral("TITLE"))};
        const auto row = stored.constFind(file.CompletePath);
        QSqlQuery& q = row == stored.constEnd() ? insert : update;
        if (row == stored.constEnd())
            q.addBindValue(folderKey);
        for (const QVariant& value : facts)
            q.addBindValue(value);
        if (row != stored.constEnd())
            q.addBindValue(*row);
        if (!q.exec()) {
            error = q.lastError().text();
            return false;
        }
    }
    if (abort)
        return false;
    if (!transaction.commit()) {
        error = db.lastError();
        return false;
    }
    return true;
}

QString UrlFileValue(const QString& filePath, const QString& what) {
    const QString kind = what.toUpper();
    QString value;
    if (GetExtension(filePath).toUpper() == QLatin1String("URL")) {
        if (kind == QLatin1String("TITLE"))
            value = GetFileName(filePath);
        else if (kind == QLatin1String("CARGO"))
            value = ReadIniValue(filePath, QStringLiteral("DEFAULT"), QStringLiteral("BASEURL"));
    }
    if (kind == QLatin1String("TITLE") && value.trimmed().isEmpty())
        value = GetFileName(filePath);
    return value;
}

} // namespace brv
