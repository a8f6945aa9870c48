#include "cFolderSearch.h"

#include "DbConnection.h"
#include "DbStatement.h"
#include "FileLister.h"
#include "Standard_Functions.h"
#include "cExclusionMgr.h"

#include <QHash>
#include <QSqlQuery>
#include <optional>

namespace brv {

namespace {

QDateTime fileTime(qint64 seconds) {
    return seconds < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Binds a file time as the text the database keeps, or Null where there is none.
void bindTime(DbStatement& statement, int position, const QDateTime& time) {
    char text[DbConnection::kDbTimeSize];
    const qint64 ms = time.toMSecsSinceEpoch();
    const qsizetype size =
        time.isValid() ? DbConnection::toDbTime(ms >= 0 ? ms / 1000 : (ms - 999) / 1000, text) : 0;
    if (size == 0)
        statement.bindNull(position);
    else
        statement.bindText(position, QByteArrayView(text, size));
}

// Whether UrlFileValue may find an Internet shortcut: only a path that ends in "." and three characters that
// may upper-case to "URL" can be one (a letter beyond ASCII is left for it to judge).
bool mayBeUrlFile(const QString& path) {
    if (path.size() < 4 || path.at(path.size() - 4) != u'.')
        return false;
    const auto either = [&path](qsizetype fromEnd, char16_t letter) {
        const char16_t c = path.at(path.size() - fromEnd).unicode();
        return c >= 0x80 || c == letter || c == letter - u'a' + u'A';
    };
    return either(3, u'u') && either(2, u'r') && either(1, u'l');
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

// The values of a file's row that an insert and an update share, bound from the position at on.
constexpr int kFactCount = 8;
void bindFacts(DbStatement& statement, int at, const cFileSearch& file) {
    statement.bind(at, file.Name);
    statement.bind(at + 1, file.CompletePath);
    statement.bind(at + 2, file.Size);
    statement.bind(at + 3, file.Attributes);
    bindTime(statement, at + 4, file.Created);
    bindTime(statement, at + 5, file.LastModified);
    // Only an Internet shortcut has an address; any other file's title is its name.
    if (mayBeUrlFile(file.CompletePath)) {
        statement.bind(at + 6, UrlFileValue(file.CompletePath, QStringLiteral("CARGO")));
        statement.bind(at + 7, UrlFileValue(file.CompletePath, QStringLiteral("TITLE")));
    } else {
        statement.bindNull(at + 6);
        statement.bind(at + 7,
                       QStringView(file.CompletePath).sliced(file.CompletePath.lastIndexOf(u'/') + 1));
    }
}

// New rows go in groups of this many per statement: a statement per row would cost more to run (and to note
// the last key it gave) than its row costs to write.
constexpr qsizetype kRowsPerInsert = 50;

QByteArray insertStatement(qsizetype rows) {
    QByteArray sql = "insert into files ([Filename], [Path], [Size], [Attributes], [CreateDateTime], "
                     "[ModDateTime], [Cargo], [Title], [FolderKey], [New], [Changed], [Version], "
                     "[WizardChange], [UserKey], [Renamed], [Deleted]) values ";
    for (qsizetype row = 0; row < rows; ++row)
        sql += QByteArray(row == 0 ? "" : ", ") + "(?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 1, 1, 1, 0, 0)";
    return sql;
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
    const auto failed = [&] {
        error = db.lastError();
        return false;
    };
    if (!transaction.isActive())
        return failed();
    // The rows there are already, found before any is written.
    const QHash<QString, qint64> stored = storedRows(db, folderKey);
    std::vector<std::optional<qint64>> existing;
    existing.reserve(Files.size());
    qsizetype toInsert = 0;
    for (const cFileSearch& file : Files) {
        const auto row = stored.constFind(file.CompletePath);
        existing.push_back(row == stored.constEnd() ? std::nullopt : std::optional(*row));
        toInsert += existing.back() ? 0 : 1;
    }
    DbStatement update(db, "update files set [New]=0, [Filename]=?, [Path]=?, [Size]=?, [Attributes]=?, "
                           "[CreateDateTime]=?, [ModDateTime]=?, [WizardChange]=1, [UserKey]=1, [Cargo]=?, "
                           "[Title]=CASE WHEN [Title] IS NULL OR trim([Title])='' THEN ? ELSE [Title] END, "
                           "[Renamed]=0, [Deleted]=0 where [key]=?");
    std::unique_ptr<DbStatement> insert;
    qsizetype insertRows = 0;
    qsizetype grouped = 0;
    if (!update.isValid())
        return failed();
    for (size_t i = 0; i < Files.size(); ++i) {
        if (abort)
            return false;
        if (existing[i]) {
            bindFacts(update, 1, Files[i]);
            update.bind(kFactCount + 1, *existing[i]);
            if (!update.exec())
                return failed();
            continue;
        }
        // The last group holds the rows left over.
        if (grouped == 0 && insertRows != std::min(kRowsPerInsert, toInsert)) {
            insertRows = std::min(kRowsPerInsert, toInsert);
            insert = std::make_unique<DbStatement>(db, insertStatement(insertRows));
            if (!insert->isValid())
                return failed();
        }
        const int at = int(grouped) * (kFactCount + 1) + 1;
        bindFacts(*insert, at, Files[i]);
        insert->bind(at + kFactCount, folderKey);
        --toInsert;
        if (++grouped == insertRows) {
            grouped = 0;
            if (!insert->exec())
                return failed();
        }
    }
    if (abort)
        return false;
    return transaction.commit() || failed();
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
