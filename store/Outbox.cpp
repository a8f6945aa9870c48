#include "Outbox.h"

#include "Database.h"
#include "DbConnection.h"
#include "DurableFile.h"
#include "KeyedLocks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlQuery>
#include <QUuid>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace brv {

namespace {

// How this process holds an entry.
enum class Hold {
    Held,                // by its locks
    HeldWithoutLockFile, // by its lock in the database file alone: the lock file cannot be used
    NotHeld,             // by no lock at all: neither file can be locked
    HeldElsewhere,       // another program holds it
};

// What this process holds of one database's outbox: the locks of the entries it sends, and the marks of those
// of them the service has already taken but the database has not yet let go. Beside them, what it found at
// marks that did not name their entries: the reports not yet given, and the marks it could not remove, whose
// report was given once.
//
// An entry is locked twice, in the lock file beside the database and in the database file itself. The lock
// file is the one every build of the programs goes by; the database file cannot be taken away from under
// its holders without the outbox itself, so a program that finds the lock file removed, replaced or unusable
// still sees every entry another program holds.
struct Holds {
    explicit Holds(const QString& database)
        : File(OutboxLockPath(database), kDatabaseFilePermissions),
          Database(database, kDatabaseFilePermissions, KeyedLocks::Place::SharedFile) {}

    Hold take(qint64 key, QString& error) {
        const bool inFileBefore = File.holds(key);
        const KeyedLocks::Result inFile = File.tryLock(key);
        if (inFile == KeyedLocks::Result::HeldElsewhere) {
            error = File.errorString();
            return Hold::HeldElsewhere;
        }
        const KeyedLocks::Result inDatabase = Database.tryLock(key);
        if (inDatabase == KeyedLocks::Result::HeldElsewhere) {
            if (!inFileBefore)
                File.unlock(key);
            error = Database.errorString();
            return Hold::HeldElsewhere;
        }
        // Where only the database file cannot be locked, the lock file holds the entry alone.
        if (inFile == KeyedLocks::Result::Taken)
            return Hold::Held;
        error = File.errorString();
        if (inDatabase == KeyedLocks::Result::Taken)
            return Hold::HeldWithoutLockFile;
        error += QLatin1Char(' ') + Database.errorString();
        return Hold::NotHeld;
    }
    bool holds(qint64 key) const { return File.holds(key) || Database.holds(key); }
    void unlock(qint64 key) {
        File.unlock(key);
        Database.unlock(key);
    }
    bool lockedElsewhere(qint64 key) { return File.lockedElsewhere(key) || Database.lockedElsewhere(key); }

    KeyedLocks File;
    KeyedLocks Database;
    std::map<qint64, QByteArray> Answered;
    QStringList MarkReports;
    std::set<QString> StuckMarks;
};

// Far more than any mark holds: a file this long is no mark of this outbox.
constexpr qint64 kLongestMark = 4096;

QString databasePathOf(const DbConnection& db) {
    return QFileInfo(db.path()).absoluteFilePath();
}

// The holds are the process's, shared by all its connections to the database.
Holds& holdsOf(const DbConnection& db) {
    static QMutex guard;
    static std::map<QString, std::unique_ptr<Holds>> all;
    const QString path = databasePathOf(db);
    const QMutexLocker locked(&guard);
    std::unique_ptr<Holds>& holds = all[path];
    if (!holds)
        holds = std::make_unique<Holds>(path);
    return *holds;
}

// The entry's random id names it alone; the rest of the mark names it where an older program kept it without
// one, and lets a person reading the mark see which entry it is.
QByteArray markOf(qint64 key, const QString& entryId, const QString& created, OutboxKind kind,
                  qint32 folderKey, const QString& document) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArray::number(qint32(kind)) + ' ' + QByteArray::number(folderKey) + '\n');
    digest.addData(document.toUtf8());
    return "Brisvane outbox answer\nentry " + QByteArray::number(key) + "\nid " + entryId.toLatin1() +
           "\ncreated " + created.toLatin1() + "\nsha256 " + digest.result().toHex() + '\n';
}

// Removes what stands at a mark's path, never what a link there leads to, nor a folder's contents. False when
// it stays.
bool removeMark(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir().rmdir(path);
    return QFile::remove(path);
}

} // namespace

Outbox::Outbox(DbConnection& db) : m_db(db) {}

bool Outbox::ensureTable(QString& error) {
    if (EnsureTable(m_db, DbTable::Outbox))
        return true;
    error = m_db.lastError();
    return false;
}

qint64 Outbox::insert(qint32 folderKey, OutboxKind kind, const QString& document, const QByteArray& settles,
                      QString& error) {
    QSqlQuery query = m_db.query(
        QStringLiteral(
            "insert into outbox ([folderkey], [kind], [created], [document], [settles], [entryid]) "
            "values (?, ?, ?, ?, ?, ?)"),
        {folderKey, qint32(kind), DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), document,
         QString::fromUtf8(settles), QUuid::createUuid().toString(QUuid::Id128)});
    if (!query.isActive()) {
        error = m_db.lastError();
        return 0;
    }
    const qint64 key = query.lastInsertId().toLongLong();
    // Held before any other program can see it: the row is not there for them until the transaction ends.
    // Where no file can hold it, the entry is kept all the same, and waits until one can.
    QString lockError;
    m_lockError.clear();
    switch (holdsOf(m_db).take(key, lockError)) {
    case Hold::Held:
        break;
    case Hold::HeldWithoutLockFile:
    case Hold::NotHeld:
        m_lockError = lockError;
        break;
    case Hold::HeldElsewhere:
        error = lockError;
        return 0;
    }
    return key;
}

qint64 Outbox::KeepDocument(qint32 folderKey, const QString& document, const ContentIndexCommit& commit,
                            QString& error) {
    if (!ensureTable(error))
        return 0;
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
        Release(key);
        return 0;
    }
    return key;
}

qint64 Outbox::KeepDeletion(qint32 folderKey, QString& error) {
    if (!ensureTable(error))
        return 0;
    if (!m_db.exec(QStringLiteral("delete from outbox where [folderkey]=? and [kind]=?"),
                   {folderKey, qint32(OutboxKind::ContentIndex)})) {
        error = m_db.lastError();
        return 0;
    }
    return insert(folderKey, OutboxKind::FolderDeletion, QString(), QByteArray(), error);
}

std::vector<OutboxItem> Outbox::Waiting(std::optional<qint32> folderKey, std::optional<qint64> upTo) {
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
    claim.HeldBefore = holds.holds(key);
    QString lockError;
    m_lockError.clear();
    switch (holds.take(key, lockError)) {
    case Hold::Held:
        break;
    case Hold::HeldElsewhere:
        return std::nullopt;
    case Hold::HeldWithoutLockFile:
        m_lockError = lockError;
        break;
    case Hold::NotHeld:
        // Sent by nobody rather than perhaps by two: the database's own write lock is no hold, as it would be
        // held through the whole request and keep every other program from writing meanwhile.
        m_lockError = lockError;
        return std::nullopt;
    }
    // An outbox that no program of this build has kept in yet gets the entries' ids first.
    QString error;
    QSqlQuery row;
    if (ensureTable(error))
        row = m_db.query(
            QStringLiteral("select [folderkey], [kind], [document], [settles], [created], [entryid] "
                           "from outbox where [key]=?"),
            {key});
    if (!row.next()) {
        // Delivered by its holder meanwhile, or unreadable for now.
        if (!claim.HeldBefore)
            Release(key);
        return std::nullopt;
    }
    OutboxEntry& entry = claim.Entry;
    entry.Key = key;
    entry.FolderKey = row.value(0).toInt();
    entry.Kind = OutboxKind(row.value(1).toInt());
    entry.Document = row.value(2).toString();
    if (entry.Kind == OutboxKind::ContentIndex) {
        std::optional<ContentIndexCommit> commit =
            ContentIndexCommit::fromJson(row.value(3).toString().toUtf8());
        if (commit)
            entry.Commit = std::move(*commit);
    }
    entry.Mark = markOf(key, row.value(5).toString(), row.value(4).toString(), entry.Kind, entry.FolderKey,
                        entry.Document);
    // Looked at once the entry is held: the mark of a program that had it before is there by now.
    claim.Answered = answered(entry);
    return claim;
}

bool Outbox::answered(const OutboxEntry& entry) {
    Holds& holds = holdsOf(m_db);
    if (const auto known = holds.Answered.find(entry.Key); known != holds.Answered.end()) {
        if (known->second == entry.Mark)
            return true;
        // The entry of that key this process knew is gone with its database.
        holds.Answered.erase(known);
    }
    const QString path = markPath(entry.Key);
    const SmallFile mark = ReadSmallFile(path, kLongestMark);
    QString why;
    switch (mark.What) {
    case SmallFile::Kind::Missing:
        return false;
    case SmallFile::Kind::Regular:
        if (mark.Content == entry.Mark)
            return true;
        why = QStringLiteral("it names another entry, or was left by an older program");
        break;
    case SmallFile::Kind::NotRegular:
        why = QStringLiteral("it is no regular file");
        break;
    case SmallFile::Kind::Unreadable:
        why = QStringLiteral("it cannot be read: %1").arg(mark.Error);
        break;
    }
    setMarkAside(entry.Key, path, why);
    return false;
}

void Outbox::setMarkAside(qint64 key, const QString& mark, const QString& why) {
    Holds& holds = holdsOf(m_db);
    const bool removed = removeMark(mark);
    if (!removed && !holds.StuckMarks.insert(mark).second)
        return;
    holds.MarkReports << QStringLiteral(
                             "The mark %1 does not name entry %2 of the outbox (%3): it is no answer "
                             "of the service, and the entry is sent. %4")
                             .arg(mark)
                             .arg(key)
                             .arg(why, removed ? QStringLiteral("The mark was removed.")
                                               : QStringLiteral("It cannot be removed and is ignored."));
}

QStringList Outbox::TakeMarkReports() {
    return std::exchange(holdsOf(m_db).MarkReports, {});
}

QString Outbox::markPath(qint64 key) const {
    return OutboxAnsweredPath(databasePathOf(m_db), key);
}

void Outbox::Release(qint64 key) {
    Holds& holds = holdsOf(m_db);
    if (!holds.Answered.contains(key))
        holds.unlock(key);
}

bool Outbox::HeldElsewhere(qint64 key) {
    return holdsOf(m_db).lockedElsewhere(key);
}

bool Outbox::MarkAnswered(const OutboxEntry& entry, QString& error) {
    holdsOf(m_db).Answered[entry.Key] = entry.Mark;
    return WriteDurably(markPath(entry.Key), entry.Mark, kDatabaseFilePermissions, error);
}

void Outbox::ForgetSettledMarks() {
    const QString database = databasePathOf(m_db);
    const QDir folder = QFileInfo(database).absoluteDir();
    const QString prefix = QFileInfo(database).fileName() + QStringLiteral(".outbox.");
    // Whatever stands at a mark's path: a folder or a pipe there says nothing either.
    const QDir::Filters everything =
        QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString& name : folder.entryList({OutboxAnsweredPattern(database)}, everything)) {
        bool number = false;
        const qint64 key = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&number);
        // The key of a settled entry is not given again in this database, so its mark can say nothing more.
        if (number && !Contains(key) && !m_db.lastFailed())
            removeMark(folder.filePath(name));
    }
}

bool Outbox::Settle(const OutboxEntry& entry, QString& error) {
    DbConnection::Transaction transaction(m_db);
    Holds& holds = holdsOf(m_db);
    if (!transaction.isActive() || !ApplyContentIndexCommit(m_db, entry.Commit, error) ||
        !m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {entry.Key}) ||
        !transaction.commit()) {
        if (error.isEmpty())
            error = m_db.lastError();
        holds.Answered[entry.Key] = entry.Mark;
        return false;
    }
    holds.Answered.erase(entry.Key);
    holds.unlock(entry.Key);
    removeMark(markPath(entry.Key));
    return true;
}

bool Outbox::Drop(qint64 key) {
    if (!m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {key}))
        return false;
    Release(key);
    removeMark(markPath(key));
    return true;
}

QString Outbox::NotWaitingCondition(const QString& folderKeyColumn) {
    return QStringLiteral("ifnull(%1,0) not in (select [folderkey] from outbox)").arg(folderKeyColumn);
}

} // namespace brv
