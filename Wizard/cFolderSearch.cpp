#include "cFolderSearch.h"

#include "FileFacts.h"
#include "FileLister.h"
#include "MovedFiles.h"
#include "Standard_Functions.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"
#include "store/DbConnection.h"
#include "store/DbStatement.h"
#include "store/FileIdentities.h"
#include "store/Outbox.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QSqlQuery>
#include <QStringBuilder>
#include <algorithm>
#include <utility>

namespace brv {

namespace {

// Binds a file time as the text the database keeps, or Null where there is none.
void bindTime(DbStatement& statement, int position, qint64 seconds) {
    char text[DbConnection::kDbTimeSize];
    const qsizetype size = seconds < 0 ? 0 : DbConnection::toDbTime(seconds, text);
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

// A row the folder has already, with what it recorded of its file.
struct StoredRow {
    // The recorded facts differ from the file found: it changed while no detector looked.
    bool differs(const FoundFiles::Entry& file) const {
        return known && FileFactsDiffer(size, modified, created, attributes, file.size, file.modified,
                                        file.created, file.attributes);
    }

    qint64 key = 0;
    qint64 size = 0;
    qint64 modified = -1;
    qint64 created = -1;
    qint32 attributes = 0;
    FileIdentity identity;
    // Rows without a recorded time or attributes are taken to agree with the disk, as the detector takes
    // them.
    bool known = false;
    // Not flagged deleted: the detector still looks for its file.
    bool live = false;
    // A file was found at its path.
    bool matched = false;
};

qint64 secondsOf(const QVariant& value) {
    const QDateTime time = DbConnection::fromDbTime(value);
    return time.isValid() ? time.toSecsSinceEpoch() : -1;
}

bool isBlank(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

// The folder's rows by exact path, read once: a look-up per file would scan the table each time.
QHash<QString, StoredRow> storedRows(DbConnection& db, qint32 folderKey) {
    QHash<QString, StoredRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select f.[key], f.[path], f.[size], f.[moddatetime], "
                                          "f.[createdatetime], f.[attributes], f.[deleted]=0, ") +
                               FileIdentities::JoinedColumns + QStringLiteral(" from files as f") +
                               FileIdentities::Join + QStringLiteral(" where f.[folderkey]=?"),
                           {folderKey});
    while (q.next()) {
        StoredRow row;
        row.key = q.value(0).toLongLong();
        row.live = q.value(6).toInt() != 0;
        row.known = !isBlank(q.value(3)) && !isBlank(q.value(5));
        if (row.known) {
            row.size = q.value(2).toLongLong();
            row.modified = secondsOf(q.value(3));
            row.created = secondsOf(q.value(4));
            row.attributes = q.value(5).toInt();
        }
        row.identity = FileIdentities::Read(q, 7);
        rows.insert(q.value(1).toString(), row);
    }
    return rows;
}

// The rows whose files are gone from the disk, paired with the files found at paths without a row, as the
// detector pairs what vanished with what appeared once it looks: for each file, the row it was moved or
// renamed from, or none. A row flagged deleted, or one that recorded no facts, the detector does not look
// for, and the scan leaves it to it too.
std::vector<const StoredRow*> movedRows(const QString& top, const QHash<QString, StoredRow>& stored,
                                        const FoundFiles& files, const std::vector<const StoredRow*>& found,
                                        const std::atomic_bool& abort) {
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    std::vector<QHash<QString, StoredRow>::const_iterator> gone;
    for (auto row = stored.cbegin(); row != stored.cend() && !abort; ++row) {
        ListedFile onDisk;
        if (!row->matched && row->known && row->live && row.key().startsWith(prefix) &&
            !FileLister::stat(row.key(), onDisk))
            gone.push_back(row);
    }
    if (gone.empty() || abort)
        return {};
    const auto candidate = [](QByteArrayView folder, QByteArrayView name, qint64 size, qint64 modified,
                              qint64 created, qint32 attributes, const FileIdentity& identity) {
        MoveCandidate file;
        file.folder = folder;
        file.name = name;
        file.size = size;
        file.modified = modified;
        file.created = created;
        file.attr = attributes;
        file.device = identity.device;
        file.inode = identity.inode;
        file.createdNanoseconds = identity.createdNanoseconds;
        return file;
    };
    // Paths below the top, as the bytes the disk gives, as the detector orders them.
    std::vector<QByteArray> gonePaths;
    gonePaths.reserve(gone.size());
    std::vector<MoveCandidate> vanished;
    vanished.reserve(gone.size());
    for (const auto& row : gone) {
        const QByteArray& path = gonePaths.emplace_back(row.key().mid(prefix.size()).toUtf8());
        const qsizetype name = path.lastIndexOf('/') + 1;
        vanished.push_back(candidate(QByteArrayView(path).first(name), QByteArrayView(path).sliced(name),
                                     row->size, row->modified, row->created, row->attributes, row->identity));
    }
    const qsizetype topBytes = prefix.toUtf8().size();
    std::vector<MoveCandidate> appeared;
    std::vector<size_t> appearedFiles;
    for (size_t i = 0; i < files.size(); ++i) {
        const FoundFiles::Entry& file = files.entries()[i];
        const QByteArrayView folder = files.folderUtf8(file);
        if (found[i] || folder.size() < topBytes)
            continue;
        appeared.push_back(candidate(folder.sliced(topBytes), files.name(file), file.size, file.modified,
                                     file.created, file.attributes, file.identity));
        appearedFiles.push_back(i);
    }
    std::vector<const StoredRow*> moved(files.size(), nullptr);
    const std::vector<int> movedFrom = PairMovedFiles(vanished, appeared);
    for (size_t a = 0; a < movedFrom.size(); ++a) {
        if (movedFrom[a] >= 0)
            moved[appearedFiles[a]] = &*gone[size_t(movedFrom[a])];
    }
    return moved;
}

// The same for a file by its name in UTF-8: the folder before it ends in "/", which is no ".", so the name
// alone decides. One that ends in four ASCII characters is judged by their bytes.
bool mayBeUrlName(QByteArrayView name) {
    if (name.size() < 4)
        return false;
    const QByteArrayView end = name.last(4);
    if (std::any_of(end.begin(), end.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return mayBeUrlFile(QString::fromUtf8(name));
    return end.compare(".url", Qt::CaseInsensitive) == 0;
}

// The values of a file's row that an insert and an update share, bound from the position at on.
constexpr int kFactCount = 8;
void bindFacts(DbStatement& statement, int at, const FoundFiles& files, const FoundFiles::Entry& file) {
    const QByteArrayView name = files.name(file);
    statement.bindText(at, name);
    statement.bindText(at + 1, files.folderUtf8(file), name);
    statement.bind(at + 2, file.size);
    statement.bind(at + 3, file.attributes);
    bindTime(statement, at + 4, file.created);
    bindTime(statement, at + 5, file.modified);
    // Only an Internet shortcut has an address; any other file's title is its name.
    if (mayBeUrlName(name)) {
        const QString path = files.completePath(file);
        statement.bind(at + 6, UrlFileValue(path, QStringLiteral("CARGO")));
        statement.bind(at + 7, UrlFileValue(path, QStringLiteral("TITLE")));
    } else {
        statement.bindNull(at + 6);
        statement.bindText(at + 7, name);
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

// The rows that recorded the files themselves, by their identity: a file found elsewhere than its row's path
// was moved or renamed, whatever row stands at its path now. Then each file without one takes the row at its
// path, where no other file took it. found: the row of a file at its path; moved: the row a file moved from;
// replaced: the rows of files renamed over another recorded name, whose row took them as changed.
void matchRows(QHash<QString, StoredRow>& stored, const FoundFiles& files,
               std::vector<const StoredRow*>& found, std::vector<const StoredRow*>& moved,
               std::vector<const StoredRow*>& replaced) {
    std::vector<StoredRow*> atPath(files.size(), nullptr);
    std::vector<StoredRow*> movedFrom(files.size(), nullptr);
    using Identity = QPair<quint64, quint64>;
    // A file two rows recorded names neither.
    QHash<Identity, QHash<QString, StoredRow>::iterator> byIdentity;
    // A row flagged deleted, or one that recorded no facts, the detector does not look for.
    for (auto row = stored.begin(); row != stored.end(); ++row) {
        if (!row->live || !row->known || !row->identity.known())
            continue;
        const Identity key(row->identity.device, row->identity.inode);
        byIdentity.insert(key, byIdentity.contains(key) ? stored.end() : row);
    }
    const auto owner = [&](const FoundFiles::Entry& file) {
        const auto row =
            file.identity.known()
                ? byIdentity.value(Identity(file.identity.device, file.identity.inode), stored.end())
                : stored.end();
        // An inode freed by a deletion is soon given to a new file: only the exact creation time tells.
        if (row == stored.end() || row->matched)
            return stored.end();
        MoveCandidate recorded;
        recorded.size = row->size;
        recorded.modified = row->modified;
        recorded.created = row->created;
        recorded.attr = row->attributes;
        recorded.inode = row->identity.inode;
        recorded.createdNanoseconds = row->identity.createdNanoseconds;
        MoveCandidate found;
        found.size = file.size;
        found.modified = file.modified;
        found.created = file.created;
        found.attr = file.attributes;
        found.createdNanoseconds = file.identity.createdNanoseconds;
        return SameFile(recorded, found) ? row : stored.end();
    };
    const auto take = [](std::vector<StoredRow*>& taken, size_t i, StoredRow& row) {
        row.matched = true;
        taken[i] = &row;
    };
    std::vector<StoredRow*> renamedOver;
    if (!byIdentity.isEmpty()) {
        // Of a file's two names (a hard link), the one its row recorded keeps the row.
        for (size_t i = 0; i < files.size(); ++i) {
            const auto row = owner(files.entries()[i]);
            if (row != stored.end() && row.key() == files.completePath(files.entries()[i]))
                take(atPath, i, *row);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const auto row = atPath[i] ? stored.end() : owner(files.entries()[i]);
            if (row != stored.end())
                take(movedFrom, i, *row);
        }
        // A file moved onto the name of a recorded file that is gone takes that name's row as changed, as the
        // detector finds it: one path never holds two live rows.
        for (bool cancelled = true; cancelled;) {
            cancelled = false;
            for (size_t i = 0; i < files.size(); ++i) {
                const auto there =
                    movedFrom[i] ? stored.find(files.completePath(files.entries()[i])) : stored.end();
                if (there == stored.end() || !there->live || there->matched)
                    continue;
                StoredRow* from = std::exchange(movedFrom[i], nullptr);
                from->matched = false;
                renamedOver.push_back(from);
                cancelled = true;
            }
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (movedFrom[i])
            continue;
        const auto row = stored.find(files.completePath(files.entries()[i]));
        if (!atPath[i] && row != stored.end() && !row->matched)
            take(atPath, i, *row);
    }
    found.assign(atPath.cbegin(), atPath.cend());
    moved.assign(movedFrom.cbegin(), movedFrom.cend());
    // The file such a row recorded is the other name's now: the row goes, unless a file at its own path
    // took it after all.
    replaced.clear();
    for (const StoredRow* row : renamedOver) {
        if (!row->matched && std::find(replaced.cbegin(), replaced.cend(), row) == replaced.cend())
            replaced.push_back(row);
    }
}

// Keeps the identities of the files a group insert just wrote: their keys follow each other up to the last
// one given.
bool recordInserted(DbConnection& db, FileIdentities& identities, const FoundFiles& files,
                    std::vector<size_t>& inserted) {
    const QVariant last = db.scalar(QStringLiteral("select last_insert_rowid()"));
    if (!last.isValid())
        return false;
    const qint64 first = last.toLongLong() - qint64(inserted.size()) + 1;
    for (size_t k = 0; k < inserted.size(); ++k) {
        if (!identities.Keep(first + qint64(k), files.entries()[inserted[k]].identity))
            return false;
    }
    inserted.clear();
    return true;
}

// The rows of files renamed over another recorded name go, as the detector records them: one the service
// never heard of at once (no kept document may carry it), any other flagged deleted, for the wizard to tell
// while it holds it.
bool dropReplacedRows(DbConnection& db, const std::vector<const StoredRow*>& replaced) {
    for (const StoredRow* row : replaced) {
        if (!db.exec(QStringLiteral("delete from files where [key]=? and ifnull([new],0)<>0 and ") +
                         Outbox::NotWaitingCondition(QStringLiteral("[folderkey]")),
                     {row->key}) ||
            !db.exec(QStringLiteral("update files set [Deleted]=1, [New]=0, [Changed]=0, [Renamed]=0, "
                                    "[WizardChange]=1 where [key]=?"),
                     {row->key}))
            return false;
    }
    return true;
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
            const QString complete = listed.folder % listed.name;
            if (exclusions.IsExcludedListed(complete, listed.size)) {
                if (exclusions.AlertLast)
                    ++AlertCount;
                return;
            }
            if (status)
                status(u"Indexing: " % QStringView(complete).trimmed());
            Files.add(listed.folder, listed.name, listed.size, listed.created, listed.modified,
                      AttributeArchive | (listed.readOnly ? AttributeReadOnly : 0),
                      {listed.device, listed.inode, listed.createdNanoseconds});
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
    // The rows there are already, found before any is written; a new folder has none. Each file's row is
    // looked up once, none where it has none yet.
    if (!EnsureTable(db, DbTable::FileIdentities))
        return failed();
    FileIdentities identities(db);
    QHash<QString, StoredRow> stored = storedRows(db, folderKey);
    std::vector<const StoredRow*> found;
    std::vector<const StoredRow*> moved;
    std::vector<const StoredRow*> replaced;
    qsizetype toInsert = qsizetype(Files.size());
    if (!stored.isEmpty()) {
        matchRows(stored, Files, found, moved, replaced);
        std::vector<const StoredRow*> taken(Files.size(), nullptr);
        for (size_t i = 0; i < Files.size(); ++i)
            taken[i] = found[i] ? found[i] : moved[i];
        toInsert = std::count(taken.cbegin(), taken.cend(), nullptr);
        if (toInsert > 0) {
            const std::vector<const StoredRow*> byFacts = movedRows(path, stored, Files, taken, abort);
            for (size_t i = 0; i < byFacts.size(); ++i) {
                if (byFacts[i]) {
                    moved[i] = byFacts[i];
                    --toInsert;
                }
            }
        }
    }
    // A row keeps the flags of changes that wait for the service, whoever ends the wizard and however: a file
    // back where the detector saw it vanish is new again, as the detector records one, and a file whose facts
    // differ from its row changed while no detector looked. The channel, if it is kept, carries them; else
    // the detector sends them once the wizard lets go of the rows. A change the detector recorded that the
    // scan leaves as it is stays the detector's meanwhile: a document of the detector's that describes it
    // may be on its way, and the service, once it has it, must not hear of it again.
    DbStatement update(
        db, "update files set [Filename]=?, [Path]=?, [Size]=?, [Attributes]=?, [CreateDateTime]=?, "
            "[ModDateTime]=?, [UserKey]=1, [Cargo]=?, "
            "[Title]=CASE WHEN [Title] IS NULL OR trim([Title])='' THEN ? ELSE [Title] END, "
            "[New]=CASE WHEN ifnull([Deleted],0)<>0 THEN 1 ELSE [New] END, "
            "[Changed]=CASE WHEN ifnull([Deleted],0)<>0 THEN 0 WHEN ?9 THEN 1 ELSE [Changed] END, "
            "[Renamed]=CASE WHEN ifnull([Deleted],0)<>0 THEN 0 ELSE [Renamed] END, "
            "[Version]=CASE WHEN ifnull([Deleted],0)<>0 THEN 1 WHEN ?9 THEN ifnull([Version],0)+1 "
            "ELSE [Version] END, [WizardChange]=CASE WHEN ?9=0 AND ifnull([Deleted],0)=0 AND "
            "(ifnull([New],0)<>0 OR ifnull([Changed],0)<>0 OR ifnull([Renamed],0)<>0) THEN [WizardChange] "
            "ELSE 1 END, [Deleted]=0 where [key]=?10");
    if (!update.isValid())
        return failed();
    // A file moved or renamed keeps its row, with its title and notes, under its new name, flagged renamed as
    // the detector records one, and changed where it changed meanwhile; the flags of changes that wait for
    // the service stay.
    DbStatement rename(
        db, "update files set [OldName]=[Filename], [Filename]=?, [Path]=?, [Size]=?, [Attributes]=?, "
            "[CreateDateTime]=?, [ModDateTime]=?, [UserKey]=1, [Cargo]=?, "
            "[Title]=CASE WHEN [Title] IS NULL OR trim([Title])='' THEN ? ELSE [Title] END, "
            "[Changed]=CASE WHEN ?9 THEN 1 ELSE [Changed] END, "
            "[Version]=CASE WHEN ?9 THEN ifnull([Version],0)+1 ELSE [Version] END, "
            "[Renamed]=1, [WizardChange]=1 where [key]=?10");
    if (!rename.isValid())
        return failed();
    std::unique_ptr<DbStatement> insert;
    // The files of the group being inserted.
    std::vector<size_t> inserted;
    qsizetype insertRows = 0;
    qsizetype grouped = 0;
    for (size_t i = 0; i < Files.size(); ++i) {
        if (abort)
            return false;
        const FoundFiles::Entry& file = Files.entries()[i];
        if (const StoredRow* row = found.empty() ? nullptr : found[i]) {
            bindFacts(update, 1, Files, file);
            update.bind(kFactCount + 1, row->differs(file) ? 1 : 0);
            update.bind(kFactCount + 2, row->key);
            if (!update.exec() || !identities.Keep(row->key, file.identity))
                return failed();
            continue;
        }
        if (const StoredRow* row = moved.empty() ? nullptr : moved[i]) {
            bindFacts(rename, 1, Files, file);
            rename.bind(kFactCount + 1, row->differs(file) ? 1 : 0);
            rename.bind(kFactCount + 2, row->key);
            if (!rename.exec() || !identities.Keep(row->key, file.identity))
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
        bindFacts(*insert, at, Files, file);
        insert->bind(at + kFactCount, folderKey);
        inserted.push_back(i);
        --toInsert;
        if (++grouped == insertRows) {
            grouped = 0;
            if (!insert->exec() || !recordInserted(db, identities, Files, inserted))
                return failed();
        }
    }
    if (abort)
        return false;
    if (!identities.Flush() || !dropReplacedRows(db, replaced))
        return failed();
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
