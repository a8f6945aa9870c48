/*
 * Keeps work for the service in an outbox table until it is settled, and locks each entry by key
 * so that one sender at a time holds it. KeepDocument and KeepDeletion write entries and lock them
 * at once. Take claims one for sending, MarkAnswered records in memory and on disk that the
 * service took it, and Settle applies its commit and deletes the row in one transaction. The locks
 * and the set of answered keys are shared per database file by all of the process's connections.
 * An answered key keeps its lock through Release until Settle succeeds, and ForgetSettledMarks
 * removes marks whose keys are no longer in the table.
 */
#include "Outbox.h"

#include "Database.h"
#include "DbConnection.h"
#include "DurableFile.h"
#include "KeyedLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlQuery>
#include <map>
#include <memory>
#include <set>

namespace brv {

namespace {

// What this process holds of one database's outbox: the locks of the entries it sends, and those of them the
// service has already taken but the database has not yet let go.
struct Holds {
    explicit Holds(const QString& path) : Locks(path, kDatabaseFilePermissions) {}
    KeyedLocks Locks;
    std::set<qint64> Answered;
};

QString databasePathOf(const DbConnection& db) {
    return QFileInfo(db.path()).absoluteFilePath();
}

// The holds are the process's, shared by all its connections to the database.
Holds& holdsOf(const DbConnection& db) {
    // The map is keyed by the lock path, which is built from the absolute database path, so
    // connections that reach one file by different relative paths share one entry. The mutex
    // guards only the lookup and the insertion.
    static QMutex guard;
    static std::map<QString, std::unique_ptr<Holds>> all;
    const QString path = OutboxLockPath(databasePathOf(db));
    const QMutexLocker locked(&guard);
    std::unique_ptr<Holds>& holds = all[path];
    if (!holds)
        holds = std::make_unique<Holds>(path);
    return *holds;
}

} // namespace

Outbox::Outbox(DbConnection& db) : m_db(db) {}

bool Outbox::ensureTable(QString& error) {
    if (EnsureTable(m_db, DbTable::Outbox))
        return true;
    error = m_db.lastError();
    return false;
}

// Returns the new row's key, or 0 with error set when the row cannot be written or another program
// holds that key's lock.
qint64 Outbox::insert(qint32 folderKey, OutboxKind kind, const QString& document, const QByteArray& settles,
                      QString& error) {
    QSqlQuery query = m_db.query(
        QStringLiteral("insert into outbox ([folderkey], [kind], [created], [document], [settles]) "
                       "values (?, ?, ?, ?, ?)"),
        {folderKey, qint32(kind), DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), document,
         QString::fromUtf8(settles)});
    if (!query.isActive()) {
        error = m_db.lastError();
        return 0;
    }
    const qint64 key = query.lastInsertId().toLongLong();
    // Held before any other program can see it: the row is not there for them until the transaction ends.
    // Where no lock can be had, the entry is kept all the same: its senders go by the database's lock.
    KeyedLocks& locks = holdsOf(m_db).Locks;
    switch (locks.tryLock(key)) {
    case KeyedLocks::Result::Taken:
        break;
    // The lock file cannot be used. Its message goes to m_lockError rather than error, because the
    // entry is still returned.
    case KeyedLocks::Result::Unusable:
        m_lockError = locks.errorString();
        break;
    case KeyedLocks::Result::HeldElsewhere:
        error = locks.errorString();
        return 0;
    }
    return key;
}

qint64 Outbox::KeepDocument(qint32 folderKey, const QString& document, const ContentIndexCommit& commit,
                            QString& error) {
    if (!ensureTable(error))
        return 0;
    // Clearing the flags and inserting the entry share one transaction, so either both land or
    // neither does.
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive()) {
        error = m_db.lastError();
        return 0;
    }
    // The wizard is done with the rows; the waiting entry keeps the detector off them instead.
    ContentIndexCommit kept = commit;
    kept.ClearWizardChange = false;
    for (DescribedFile& file : kept.Files) {
        if (file.Flags.WizardChange &&
            !m_db.exec(QStringLiteral("update files set [wizardchange]=0 where [key]=?"), {file.Key})) {
            error = m_db.lastError();
            return 0;
        }
        file.Flags.WizardChange = false;
    }
    const qint64 key = insert(folderKey, OutboxKind::ContentIndex, document, kept.toJson(), error);
    if (key == 0)
        return 0;
    if (!transaction.commit()) {
        error = m_db.lastError();
        // The row was rolled back, so the lock that insert took for its key is let go.
        Release(key);
        return 0;
    }
    return key;
}

qint64 Outbox::KeepDeletion(qint32 folderKey, QString& error) {
    if (!ensureTable(error))
        return 0;
    // A folder's deletion supersedes its waiting content indexes. For example, folder 7 with two
    // waiting index entries is left with no index entries and one new deletion entry.
    if (!m_db.exec(QStringLiteral("delete from outbox where [folderkey]=? and [kind]=?"),
                   {folderKey, qint32(OutboxKind::ContentIndex)})) {
        error = m_db.lastError();
        return 0;
    }
    return insert(folderKey, OutboxKind::FolderDeletion, QString(), QByteArray(), error);
}

std::vector<OutboxItem> Outbox::Waiting(std::optional<qint32> folderKey, std::optional<qint64> upTo) {
    // Each filter is bound twice because its placeholder appears twice. A null value makes "? is
    // null" true and so drops that filter: with no folder key and upTo 40, every entry up to key
    // 40 comes back, oldest first.
    QSqlQuery rows = m_db.query(
        QStringLiteral("select [key], [folderkey], [kind] from outbox where (? is null or [folderkey]=?) and "
                       "(? is null or [key]<=?) order by [key]"),
        {folderKey ? QVariant(*folderKey) : QVariant(), folderKey ? QVariant(*folderKey) : QVariant(),
         upTo ? QVariant(*upTo) : QVariant(), upTo ? QVariant(*upTo) : QVariant()});
    std::vector<OutboxItem> items;
    while (rows.next())
        items.push_back(
            {rows.value(0).toLongLong(), rows.value(1).toInt(), OutboxKind(rows.value(2).toInt())});
    return items;
}

bool Outbox::Contains(qint64 key) {
    return m_db.scalar(QStringLiteral("select count(*) from outbox where [key]=?"), {key}).toInt() > 0;
}

std::optional<Outbox::Claim> Outbox::Take(qint64 key) {
    Holds& holds = holdsOf(m_db);
    Claim claim;
    // Records whether this process already held the key before the try. If the row turns out to be
    // missing, the lock is then kept for the caller that holds it here.
    claim.HeldBefore = holds.Locks.holds(key);
    switch (holds.Locks.tryLock(key)) {
    case KeyedLocks::Result::Taken:
        break;
    case KeyedLocks::Result::HeldElsewhere:
        return std::nullopt;
    case KeyedLocks::Result::Unusable:
        // The claim goes ahead without a lock. The caller sees this in Unlocked, and the message
        // is kept in m_lockError.
        claim.Unlocked = true;
        m_lockError = holds.Locks.errorString();
        break;
    }
    // Looked at once the entry is held: the mark of a program that had it before is there by now.
    claim.Answered = holds.Answered.contains(key) || answeredMarkExists(key);
    QSqlQuery row = m_db.query(
        QStringLiteral("select [folderkey], [kind], [document], [settles] from outbox where [key]=?"), {key});
    if (!row.next()) {
        // Delivered by its holder meanwhile, or unreadable for now.
        if (!claim.HeldBefore)
            Release(key);
        return std::nullopt;
    }
    claim.Entry.Key = key;
    claim.Entry.FolderKey = row.value(0).toInt();
    claim.Entry.Kind = OutboxKind(row.value(1).toInt());
    claim.Entry.Document = row.value(2).toString();
    // Only content-index entries carry a commit. Settles text that does not parse leaves Commit at
    // its default.
    if (claim.Entry.Kind == OutboxKind::ContentIndex) {
        std::optional<ContentIndexCommit> commit =
            ContentIndexCommit::fromJson(row.value(3).toString().toUtf8());
        if (commit)
            claim.Entry.Commit = std::move(*commit);
    }
    return claim;
}

void Outbox::Release(qint64 key) {
    Holds& holds = holdsOf(m_db);
    // An answered key stays locked through Release, so no other sender takes an entry that the
    // service already has before Settle removes it.
    if (!holds.Answered.contains(key))
        holds.Locks.unlock(key);
}

bool Outbox::HeldElsewhere(qint64 key) {
    return holdsOf(m_db).Locks.lockedElsewhere(key);
}

bool Outbox::MarkAnswered(qint64 key, QString& error) {
    // The key is marked in memory before the file is written, so this process keeps the lock even
    // when the write fails.
    holdsOf(m_db).Answered.insert(key);
    return WriteDurably(OutboxAnsweredPath(databasePathOf(m_db), key), QByteArray::number(key),
                        kDatabaseFilePermissions, error);
}

bool Outbox::answeredMarkExists(qint64 key) const {
    return QFileInfo::exists(OutboxAnsweredPath(databasePathOf(m_db), key));
}

void Outbox::removeAnsweredMark(qint64 key) {
    QFile::remove(OutboxAnsweredPath(databasePathOf(m_db), key));
}

void Outbox::ForgetSettledMarks() {
    const QString database = databasePathOf(m_db);
    const QDir folder = QFileInfo(database).absoluteDir();
    const QString prefix = QFileInfo(database).fileName() + QStringLiteral(".outbox.");
    for (const QString& name : folder.entryList({OutboxAnsweredPattern(database)}, QDir::Files)) {
        bool number = false;
        // The key is the text after "<database file name>.outbox." up to the next dot. For
        // example, a remainder of "42.x" gives 42.
        const qint64 key = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&number);
        // The key of a settled entry is never given again, so its mark can say nothing more.
        if (number && !Contains(key) && !m_db.lastFailed())
            QFile::remove(folder.filePath(name));
    }
}

bool Outbox::Settle(const OutboxEntry& entry, QString& error, DbConnection::Transaction* held) {
    // Without a caller's transaction, one of its own is opened. Either way, applying the commit,
    // deleting the row and committing succeed or fail together.
    std::optional<DbConnection::Transaction> own;
    if (!held)
        held = &own.emplace(m_db);
    Holds& holds = holdsOf(m_db);
    if (!held->isActive() || !ApplyContentIndexCommit(m_db, entry.Commit, error) ||
        !m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {entry.Key}) || !held->commit()) {
        if (error.isEmpty())
            error = m_db.lastError();
        // On any failure the key counts as answered, so Release keeps its lock until a later
        // Settle succeeds.
        holds.Answered.insert(entry.Key);
        return false;
    }
    // The lock and the mark are let go only after the commit, so the entry stays held while its
    // row may still exist.
    holds.Answered.erase(entry.Key);
    holds.Locks.unlock(entry.Key);
    removeAnsweredMark(entry.Key);
    return true;
}

bool Outbox::Drop(qint64 key) {
    if (!m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {key}))
        return false;
    // Release keeps an answered key's lock. The mark file is removed either way.
    Release(key);
    removeAnsweredMark(key);
    return true;
}

QString Outbox::NotWaitingCondition(const QString& folderKeyColumn) {
    // ifnull turns a null column into folder key 0. For example, "f.[key]" gives
    // "ifnull(f.[key],0) not in (select [folderkey] from outbox)".
    return QStringLiteral("ifnull(%1,0) not in (select [folderkey] from outbox)").arg(folderKeyColumn);
}

} // namespace brv
