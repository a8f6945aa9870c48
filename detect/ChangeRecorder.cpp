#include "ChangeRecorder.h"

#include "FileLister.h"
#include "Standard_Functions.h"
#include "cNewItems.h"
#include "index/cExclusionMgr.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"

#include <QDateTime>
#include <algorithm>

namespace brv {

namespace {

// Records follow the disk: a batch lost to a power failure is found again by the next start's comparison with
// the rows. So their commits leave the writing to the system rather than wait for the disk, which on a busy
// machine takes a tenth of a second and more; the connection's own setting holds for everything else.
class CommitsWithoutWaiting {
public:
    explicit CommitsWithoutWaiting(DbConnection& db)
        : m_db(db), m_level(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt()) {
        m_db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // PRAGMA takes no bound value; the level is the number SQLite gave.
    ~CommitsWithoutWaiting() { m_db.exec(QStringLiteral("PRAGMA synchronous=%1").arg(m_level)); }
    CommitsWithoutWaiting(const CommitsWithoutWaiting&) = delete;
    CommitsWithoutWaiting& operator=(const CommitsWithoutWaiting&) = delete;

private:
    DbConnection& m_db;
    int m_level;
};

} // namespace

ChangeRecorder::ChangeRecorder(DbConnection& db, const QString& semaphoreFolder, cExclusionMgr& exclusions,
                               cNewItems& newItems, qint32& exAlerts, SemaphoreHandler onSemaphore)
    : m_db(db),
      m_semaphoreFolder(semaphoreFolder.endsWith(QLatin1Char('/')) ? semaphoreFolder
                                                                   : semaphoreFolder + QLatin1Char('/')),
      m_exclusions(exclusions), m_newItems(newItems), m_exAlerts(exAlerts),
      m_onSemaphore(std::move(onSemaphore)), m_identities(db) {}

bool ChangeRecorder::isSemaphore(const cChangedFile& change) const {
    return change.path == m_semaphoreFolder;
}

bool ChangeRecorder::RecordChange(const cChangedFile& change) {
    return RecordChanges({change}) == 1;
}

size_t ChangeRecorder::RecordChanges(const std::vector<cChangedFile>& changes) {
    size_t done = 0;
    while (done < changes.size()) {
        const cChangedFile& change = changes[done];
        if (isSemaphore(change)) {
            // A command may wait for other programs' rows: it never runs inside a transaction.
            if (!change.Deleted && m_onSemaphore)
                m_onSemaphore(change.Name);
            ++done;
            continue;
        }
        const size_t applied = applyBatch(changes, done);
        if (applied == 0)
            break;
        done += applied;
    }
    return done;
}

size_t ChangeRecorder::applyBatch(const std::vector<cChangedFile>& changes, size_t first) {
    const CommitsWithoutWaiting unsynced(m_db);
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive())
        return 0;
    m_offers.clear();
    const qint32 alertsBefore = m_exAlerts;
    size_t count = 0;
    for (size_t i = first; i < changes.size() && !isSemaphore(changes[i]); ++i) {
        const size_t offers = m_offers.size();
        const qint32 alerts = m_exAlerts;
        if (!m_db.exec(QStringLiteral("SAVEPOINT record")))
            break;
        if (!apply(changes[i])) {
            m_db.exec(QStringLiteral("ROLLBACK TO record"));
            m_db.exec(QStringLiteral("RELEASE record"));
            m_offers.resize(offers);
            m_exAlerts = alerts;
            break;
        }
        m_db.exec(QStringLiteral("RELEASE record"));
        ++count;
    }
    if (count == 0 || !transaction.commit()) {
        m_exAlerts = alertsBefore;
        return 0;
    }
    for (const auto& [added, key] : m_offers) {
        if (added)
            m_newItems.Add(key);
        else
            m_newItems.Remove(key);
    }
    return count;
}

bool ChangeRecorder::apply(const cChangedFile& change) {
    if (change.Attr & AttrHidden)
        return true;
    if (change.Deleted)
        return recordVanished(change);
    // Only a new file must still be there: a file renamed or changed and gone again since still moves or
    // updates its row, or the row would stay behind on a path that no longer exists.
    const bool excluded = change.IsNew ? m_exclusions.IsExcluded(change.CompleteName)
                                       : m_exclusions.IsExcludedListed(change.CompleteName, change.Size);
    if (excluded) {
        if (m_exclusions.AlertLast)
            ++m_exAlerts;
        // Renamed to a name that is kept out, the file is gone from the channel under its former name.
        return change.Renamed ? recordVanished(formerFile(change)) : true;
    }
    if (change.IsNew)
        return recordNew(change);
    if (change.Renamed)
        return recordRenamed(change);
    return recordChanged(change);
}

std::optional<QVariant> ChangeRecorder::rowKey(const qint32 folderKey, const QString& path) {
    QSqlQuery row = m_db.query(QStringLiteral("select [key] from files where [folderkey]=? and [path]=? "
                                              "order by [deleted], [key] desc limit 1"),
                               {folderKey, path});
    if (!row.isActive())
        return std::nullopt;
    return row.next() ? row.value(0) : QVariant();
}

std::optional<QVariant> ChangeRecorder::writeFileRow(const cChangedFile& change, bool isNew) {
    const QString path = change.path + change.Name;
    const QString title = GetShortcutField(path, QStringLiteral("TITLE"));
    const QString cargo = GetShortcutField(path, QStringLiteral("CARGO"));
    const QVariantList facts = {change.Name,
                                path,
                                change.FolderKey,
                                change.Size,
                                DbFileTime(change.LastModified),
                                DbFileTime(change.Created),
                                change.Attr};
    const std::optional<QVariant> key = rowKey(change.FolderKey, change.CompleteName);
    if (!key)
        return std::nullopt;
    if (!key->isValid()) {
        // A file that has gone again since it was seen gets no row of its own.
        if (!FileExists(change.CompleteName))
            return QVariant();
        const bool ok =
            m_db.exec(QStringLiteral("insert into files ([Filename], [Path], [FolderKey], [Size], "
                                     "[ModDateTime], [CreateDateTime], [Attributes], [UserKey], [New], "
                                     "[Changed], [Renamed], [Deleted], [WizardChange], [TokenMedia], "
                                     "[Version], [Sequence], [Title], [Cargo]) "
                                     "values (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, 0, 0, 0, 0, ?, 0, ?, ?)"),
                      facts + QVariantList{isNew ? 0 : 1, isNew ? 1 : 2, title,
                                           isNew && cargo.trimmed().isEmpty() ? QVariant() : cargo});
        if (!ok)
            return std::nullopt;
        const QVariant added = m_db.scalar(QStringLiteral("select last_insert_rowid()"));
        if (!added.isValid() || !m_identities.Record(added.toLongLong(), change.Identity))
            return std::nullopt;
        return added;
    }
    bool ok = false;
    if (isNew) {
        ok = m_db.exec(
            QStringLiteral(
                "update files set [Filename]=?, [Path]=?, [FolderKey]=?, [Size]=?, [ModDateTime]=?, "
                "[CreateDateTime]=?, [Attributes]=?, [UserKey]=1, [New]=1, [Changed]=0, "
                "[Renamed]=0, [Deleted]=0, [Version]=1, "
                "[Title]=CASE WHEN trim(?)='' THEN [Title] ELSE ? END, "
                "[Cargo]=CASE WHEN trim(?)='' THEN [Cargo] ELSE ? END where [key]=?"),
            facts + QVariantList{title, title, cargo, cargo, *key});
    } else {
        ok = m_db.exec(
            QStringLiteral(
                "update files set [Filename]=?, [Path]=?, [FolderKey]=?, [Size]=?, [ModDateTime]=?, "
                "[CreateDateTime]=?, [Attributes]=?, [UserKey]=1, [Changed]=1, [Renamed]=0, "
                "[Deleted]=0, [Version]=CASE WHEN [Version] IS NULL THEN 1 ELSE [Version]+1 END, "
                "[Title]=?, [Cargo]=? where [key]=?"),
            facts + QVariantList{title, cargo, *key});
    }
    return ok && m_identities.Record(key->toLongLong(), change.Identity) ? key : std::nullopt;
}

bool ChangeRecorder::recordNew(const cChangedFile& change) {
    QSqlQuery folder =
        m_db.query(QStringLiteral("select [key] from folders where [key]=?"), {change.FolderKey});
    if (!folder.isActive())
        return false;
    if (!folder.next())
        return true;
    folder.finish();
    const std::optional<QVariant> key = writeFileRow(change, true);
    if (!key)
        return false;
    if (key->isValid())
        m_offers.emplace_back(true, key->toInt());
    return true;
}

bool ChangeRecorder::recordChanged(const cChangedFile& change) {
    return writeFileRow(change, false).has_value();
}

cChangedFile ChangeRecorder::formerFile(const cChangedFile& renamed) {
    cChangedFile former = renamed;
    former.Name = renamed.OldName;
    former.path = renamed.OldPath;
    former.CompleteName = renamed.OldPath + renamed.OldName;
    return former;
}

bool ChangeRecorder::recordRenamed(const cChangedFile& change) {
    // The former path is exact: the comparison keeps each file's own folder. A row flagged deleted at the
    // former path is a different file that is gone. Files that swapped names leave two rows at one path
    // until the second rename: the file's own row is the one that recorded it, else one that recorded none.
    const cChangedFile former = formerFile(change);
    const FileIdentity& file = change.Identity;
    QSqlQuery row = m_db.query(
        QStringLiteral("select f.[key] from files as f") + FileIdentities::Join +
            QStringLiteral(" where f.[folderkey]=? and f.[path]=? and ifnull(f.[deleted],0)=0 order by "
                           "(i.[Device]=? and i.[Inode]=? and i.[CreatedNs]=?) desc, i.[Inode] is null desc, "
                           "f.[key] limit 1"),
        {change.FolderKey, former.CompleteName, qint64(file.device), qint64(file.inode),
         qint64(file.createdNanoseconds)});
    if (!row.isActive())
        return false;
    if (!row.next()) {
        // The wizard's scan pairs moves as the comparison does and may have carried the row to the new name
        // first: the rename is recorded, and taken over as new the row would lose its title and notes.
        QSqlQuery moved = m_db.query(QStringLiteral("select count(*) from files where [folderkey]=? and "
                                                    "[path]=? and ifnull([deleted],0)=0"),
                                     {change.FolderKey, change.CompleteName});
        if (!moved.next())
            return false;
        if (moved.value(0).toInt() > 0)
            return true;
        // A file whose former row is missing would otherwise have none at all.
        return recordNew(change);
    }
    const qint64 key = row.value(0).toLongLong();
    row.finish();
    if (!dropOtherName(change, key))
        return false;
    // What waits for the service stays: a new file not sent yet goes as new under its new name, a changed
    // one with its new size and version.
    return m_db.exec(QStringLiteral("update files set [Deleted]=0, [Renamed]=1, [OldName]=[Filename], "
                                    "[Filename]=?, [Path]=? where [key]=?"),
                     {change.Name, change.path + change.Name, key}) &&
           m_identities.Record(key, file);
}

bool ChangeRecorder::dropOtherName(const cChangedFile& change, qint64 key) {
    // A file with two names (a hard link) recorded under both that loses the first keeps the first's row, its
    // title and notes: the row of the second goes.
    if (!change.Identity.known())
        return true;
    QSqlQuery other = m_db.query(
        QStringLiteral("select f.[key] from files as f join FileIdentities as i on i.[FileKey]=f.[key] where "
                       "f.[folderkey]=? and f.[path]=? and ifnull(f.[deleted],0)=0 and f.[key]<>? and "
                       "i.[Device]=? and i.[Inode]=? and i.[CreatedNs]=?"),
        {change.FolderKey, change.CompleteName, key, qint64(change.Identity.device),
         qint64(change.Identity.inode), qint64(change.Identity.createdNanoseconds)});
    if (!other.isActive())
        return false;
    std::vector<qint64> others;
    while (other.next())
        others.push_back(other.value(0).toLongLong());
    other.finish();
    return std::ranges::all_of(others, [this](qint64 otherKey) { return dropRow(otherKey); });
}

bool ChangeRecorder::dropRow(qint64 key) {
    // A row the service never heard of goes at once: no document names it, none on its way may carry it
    // (the detector's own, or one a wizard kept for the folder). Any other row is flagged, for the service to
    // hear its deletion.
    QSqlQuery row = m_db.query(QStringLiteral("select ifnull([new],0)<>0 and ") +
                                   Outbox::NotWaitingCondition(QStringLiteral("[folderkey]")) +
                                   QStringLiteral(" from files where [key]=?"),
                               {key});
    if (!row.isActive())
        return false;
    const bool neverHeard = row.next() && row.value(0).toInt() != 0 && !(m_carried && m_carried(key));
    row.finish();
    const bool dropped =
        neverHeard
            ? m_db.exec(QStringLiteral("delete from files where [key]=?"), {key})
            : m_db.exec(QStringLiteral("update files set [Deleted]=1, [Changed]=0, [Renamed]=0, [New]=0 "
                                       "where [key]=?"),
                        {key});
    if (!dropped)
        return false;
    m_offers.emplace_back(false, qint32(key));
    return true;
}

std::optional<bool> ChangeRecorder::keepOtherName(const cChangedFile& change) {
    // Found through the file's identity, as a change is found through its path: the folder's other rows are
    // never looked through.
    if (!change.Identity.known())
        return false;
    const FileIdentity& file = change.Identity;
    QSqlQuery rows = m_db.query(
        QStringLiteral("select f.[path] from files as f join FileIdentities as i on "
                       "i.[FileKey]=f.[key] where i.[Inode]=? and i.[Device]=? and i.[CreatedNs]=? and "
                       "f.[folderkey]=? and ifnull(f.[deleted],0)=0 order by ifnull(f.[new],0), f.[key]"),
        {qint64(file.inode), qint64(file.device), qint64(file.createdNanoseconds), change.FolderKey});
    if (!rows.isActive())
        return std::nullopt;
    // The rows of the file, the one the service knew first first: of those not yet sent, the oldest.
    bool gone = false;
    QString stays;
    while (rows.next()) {
        const QString path = rows.value(0).toString();
        if (path == change.CompleteName) {
            gone = true;
            continue;
        }
        ListedFile onDisk;
        if (!FileLister::stat(path, onDisk) ||
            FileIdentity{onDisk.device, onDisk.inode, onDisk.createdNanoseconds} != file)
            continue;
        // A later name of the file went: its own row goes, and the file keeps the row known first.
        if (!gone)
            return false;
        stays = path;
        break;
    }
    rows.finish();
    if (!gone || stays.isEmpty())
        return false;
    // The name the file was first known by went: that row takes the name that stays, whose own row goes.
    cChangedFile kept = change;
    const qsizetype slash = stays.lastIndexOf(QLatin1Char('/'));
    kept.path = stays.left(slash + 1);
    kept.Name = stays.mid(slash + 1);
    kept.CompleteName = stays;
    kept.Deleted = false;
    kept.Renamed = true;
    kept.OldName = change.Name;
    kept.OldPath = change.path;
    if (!recordRenamed(kept))
        return std::nullopt;
    return true;
}

bool ChangeRecorder::recordVanished(const cChangedFile& change) {
    const std::optional<bool> renamed = keepOtherName(change);
    if (!renamed)
        return false;
    if (*renamed)
        return true;
    QSqlQuery rows = m_db.query(QStringLiteral("select [key] from files where [folderkey]=? and [path]=? and "
                                               "ifnull([deleted],0)=0"),
                                {change.FolderKey, change.CompleteName});
    if (!rows.isActive())
        return false;
    std::vector<qint64> keys;
    while (rows.next())
        keys.push_back(rows.value(0).toLongLong());
    rows.finish();
    return std::ranges::all_of(keys, [this](qint64 key) { return dropRow(key); });
}

QString ChangeRecorder::GetShortcutField(const QString& path, const QString& field) {
    const QString title = StripExtension(GetFileName(path));
    QString result;
    if (GetExtension(path).toUpper() == QLatin1String("URL")) {
        if (field == QLatin1String("TITLE"))
            result = title;
        else if (field == QLatin1String("CARGO"))
            result = ReadIniValue(path, QStringLiteral("DEFAULT"), QStringLiteral("BASEURL"));
    }
    if (result.trimmed().isEmpty() && field == QLatin1String("TITLE"))
        result = title;
    return result;
}

} // namespace brv
