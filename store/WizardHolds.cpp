#include "WizardHolds.h"

#include "Database.h"
#include "DbConnection.h"
#include "FolderRows.h"
#include "KeyedLocks.h"

#include <QFileInfo>
#include <QMutex>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace brv {

namespace {

// The holds' places in the database file lie beyond every key the outbox gives its entries, whose places
// start at the same spot.
constexpr qint64 kHoldPlaces = qint64(1) << 61;

qint64 placeOf(qint64 key) {
    return kHoldPlaces + key;
}

// A flagged row that no registered hold covers: neither a hold of its folder nor one of the row itself.
const QString kNotHeld =
    QStringLiteral(" and ifnull([wizardchange],0)<>0 and not exists (select 1 from wizardholds h where "
                   "h.[folderkey]=files.[folderkey] and (h.[filekey] is null or h.[filekey]=files.[key]))");

// What this process holds of one database: the locks of its holds, which live as long as the process.
struct Holders {
    explicit Holders(const QString& database)
        : Locks(database, kDatabaseFilePermissions, KeyedLocks::Place::SharedFile) {}

    KeyedLocks Locks;
    std::set<qint64> Own;
};

// The holds are the process's, shared by all its connections to the database.
Holders& holdersOf(const DbConnection& db) {
    static QMutex guard;
    static std::map<QString, std::unique_ptr<Holders>> all;
    const QString path = QFileInfo(db.path()).absoluteFilePath();
    const QMutexLocker locked(&guard);
    std::unique_ptr<Holders>& holders = all[path];
    if (!holders)
        holders = std::make_unique<Holders>(path);
    return *holders;
}

std::vector<qint64> keysOf(QSqlQuery& rows) {
    std::vector<qint64> keys;
    while (rows.next())
        keys.push_back(rows.value(0).toLongLong());
    return keys;
}

std::vector<qint64> keysOf(QSqlQuery&& rows) {
    return keysOf(rows);
}

} // namespace

WizardHolds::WizardHolds(DbConnection& db) : m_db(db) {}

bool WizardHolds::ensureTables() {
    return EnsureTable(m_db, DbTable::WizardHolds) && EnsureTable(m_db, DbTable::Outbox);
}

qint64 WizardHolds::HoldFolder(qint32 folderKey, bool newFolder, QString& error) {
    return hold(folderKey, QVariant(), newFolder, error);
}

qint64 WizardHolds::HoldFile(qint32 folderKey, qint32 fileKey, QString& error) {
    return hold(folderKey, fileKey, false, error);
}

qint64 WizardHolds::hold(qint32 folderKey, const QVariant& fileKey, bool newFolder, QString& error) {
    if (!ensureTables()) {
        error = m_db.lastError();
        return 0;
    }
    std::optional<DbConnection::Transaction> own;
    if (!m_db.inTransaction() && !own.emplace(m_db).isActive()) {
        error = m_db.lastError();
        return 0;
    }
    const QSqlQuery inserted = m_db.query(
        QStringLiteral("insert into wizardholds ([folderkey], [filekey], [newfolder]) values (?, ?, ?)"),
        {folderKey, fileKey.isNull() ? QVariant(QMetaType(QMetaType::Int)) : fileKey, newFolder ? 1 : 0});
    if (!inserted.isActive()) {
        error = m_db.lastError();
        return 0;
    }
    const qint64 key = inserted.lastInsertId().toLongLong();
    // Locked before any other program can see the hold: its row is not there for them until the
    // transaction ends. Where the database file cannot be locked, nobody can tell whether the hold lives, so
    // nobody takes it: it goes at this program's orderly end.
    Holders& holders = holdersOf(m_db);
    holders.Locks.tryLock(placeOf(key));
    holders.Own.insert(key);
    if (own && !own->commit()) {
        error = m_db.lastError();
        holders.Own.erase(key);
        holders.Locks.unlock(placeOf(key));
        return 0;
    }
    return key;
}

bool WizardHolds::letGo(qint64 key, bool undo) {
    QSqlQuery row = m_db.query(
        QStringLiteral("select [folderkey], [filekey], ifnull([newfolder],0) from wizardholds where [key]=?"),
        {key});
    if (!row.next())
        return !m_db.lastFailed();
    const qint32 folderKey = row.value(0).toInt();
    const QVariant fileKey = row.value(1);
    const bool newFolder = row.value(2).toInt() != 0;
    row.finish();
    if (!m_db.exec(QStringLiteral("delete from wizardholds where [key]=?"), {key}))
        return false;
    if (undo && newFolder) {
        // A new folder is unfinished while it is new to the service and no channel of it waits to be
        // delivered; another wizard that prepares it meanwhile has it as its own, and undoes it in turn
        // should it end so too.
        const bool unfinished =
            m_db.scalar(
                    QStringLiteral(
                        "select count(*) from folders where [key]=? and ifnull([new],0)<>0 and not exists "
                        "(select 1 from outbox where [folderkey]=?) and not exists (select 1 from "
                        "wizardholds where [folderkey]=?)"),
                    {folderKey, folderKey, folderKey})
                .toInt() > 0;
        if (unfinished)
            return DeleteFolderRowsWithin(m_db, folderKey);
        if (!m_db.exec(QStringLiteral("update wizardholds set [newfolder]=1 where [folderkey]=?"),
                       {folderKey}))
            return false;
    }
    return fileKey.isNull()
               ? m_db.exec(QStringLiteral("update files set [wizardchange]=0 where [folderkey]=?") + kNotHeld,
                           {folderKey})
               : m_db.exec(QStringLiteral("update files set [wizardchange]=0 where [key]=?") + kNotHeld,
                           {fileKey});
}

bool WizardHolds::settle(qint64 key, bool undo) {
    DbConnection::Transaction transaction(m_db);
    return transaction.isActive() && letGo(key, undo) && !m_db.lastFailed() && transaction.commit();
}

bool WizardHolds::Release(qint32 folderKey) {
    return letGoOwn(folderKey, false);
}

bool WizardHolds::Undo(qint32 folderKey) {
    return letGoOwn(folderKey, true);
}

bool WizardHolds::letGoOwn(qint32 folderKey, bool undo) {
    Holders& holders = holdersOf(m_db);
    std::vector<qint64> ended;
    {
        DbConnection::Transaction transaction(m_db);
        if (!transaction.isActive())
            return false;
        for (const qint64 key : keysOf(m_db.query(
                 QStringLiteral("select [key] from wizardholds where [folderkey]=?"), {folderKey}))) {
            if (!holders.Own.contains(key))
                continue;
            if (!letGo(key, undo))
                return false;
            ended.push_back(key);
        }
        if (m_db.lastFailed() ||
            !m_db.exec(QStringLiteral("update files set [wizardchange]=0 where [folderkey]=?") + kNotHeld,
                       {folderKey}) ||
            !transaction.commit())
            return false;
    }
    for (const qint64 key : ended) {
        holders.Own.erase(key);
        holders.Locks.unlock(placeOf(key));
    }
    return true;
}

void WizardHolds::ReleaseAll() {
    Holders& holders = holdersOf(m_db);
    for (const qint64 key : std::set<qint64>(holders.Own)) {
        if (!settle(key, true))
            continue;
        holders.Own.erase(key);
        holders.Locks.unlock(placeOf(key));
    }
}

int WizardHolds::SettleEnded() {
    Holders& holders = holdersOf(m_db);
    int settled = 0;
    // The detector looks at every check tick while a wizard holds rows: the statement is kept.
    for (const qint64 key : keysOf(m_db.kept(QStringLiteral("select [key] from wizardholds")))) {
        if (holders.Own.contains(key))
            continue;
        // Taken only when its wizard is gone; of two programs that find it so, one takes it.
        if (holders.Locks.tryLock(placeOf(key)) != KeyedLocks::Result::Taken)
            continue;
        if (settle(key, true))
            ++settled;
        holders.Locks.unlock(placeOf(key));
    }
    return settled;
}

bool WizardHolds::WentSince(Seen& seen) {
    // The holds and the last key the table gave, in one look: the keys only grow, so those above the last one
    // seen were made since, and fewer of them here than were made means some went meanwhile. The detector
    // looks at every check tick: the statement is kept.
    QSqlQuery& rows = m_db.kept(
        QStringLiteral("select [key], 0 from wizardholds union all "
                       "select [seq], 1 from sqlite_sequence where [name]='WizardHolds' collate nocase"));
    if (m_db.lastFailed())
        return false;
    Seen now{{}, 0, true};
    while (rows.next()) {
        if (rows.value(1).toInt() == 0)
            now.Keys.insert(rows.value(0).toLongLong());
        else
            now.LastKey = rows.value(0).toLongLong();
    }
    rows.finish();
    const Seen before = std::exchange(seen, std::move(now));
    if (!before.Looked)
        return false;
    const bool goneSeen = std::any_of(before.Keys.cbegin(), before.Keys.cend(),
                                      [&](qint64 key) { return !seen.Keys.contains(key); });
    const auto madeSince =
        std::count_if(seen.Keys.cbegin(), seen.Keys.cend(), [&](qint64 key) { return key > before.LastKey; });
    return goneSeen || seen.LastKey != before.LastKey + madeSince;
}

bool WizardHolds::FreeUnheldRows() {
    return m_db.exec(QStringLiteral("update files set [wizardchange]=0 where 1") + kNotHeld);
}

} // namespace brv
