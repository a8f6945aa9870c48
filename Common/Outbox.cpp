#include "Outbox.h"

#include "Database.h"
#include "DbConnection.h"
#include "ProcessControl.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace brv {

namespace {

qint64 ownPid() {
    return QCoreApplication::applicationPid();
}

QString heldUntil(std::chrono::milliseconds hold) {
    return DbConnection::toDbTime(QDateTime::currentDateTimeUtc().addMSecs(hold.count()));
}

// An entry is free when nobody holds it, its holder has ended, or the holder's time is up.
bool isFree(const QVariant& holder, const QVariant& until) {
    if (holder.isNull() || holder.toLongLong() <= 0)
        return true;
    const QDateTime limit = DbConnection::fromDbTime(until);
    return !limit.isValid() || limit < QDateTime::currentDateTimeUtc() ||
           !ProcessControl::IsProcessRunning(holder.toLongLong());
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
                      std::chrono::milliseconds hold, QString& error) {
    QSqlQuery query = m_db.query(
        QStringLiteral("insert into outbox ([folderkey], [kind], [created], [holderpid], [helduntil], "
                       "[document], [settles]) values (?, ?, ?, ?, ?, ?, ?)"),
        {folderKey, qint32(kind), DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), ownPid(),
         heldUntil(hold), document, QString::fromUtf8(settles)});
    if (!query.isActive()) {
        error = m_db.lastError();
        return 0;
    }
    return query.lastInsertId().toLongLong();
}

qint64 Outbox::KeepDocument(qint32 folderKey, const QString& document, const ContentIndexCommit& commit,
                            std::chrono::milliseconds hold, QString& error) {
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
    const qint64 key = insert(folderKey, OutboxKind::ContentIndex, document, kept.toJson(), hold, error);
    if (key == 0)
        return 0;
    if (!transaction.commit()) {
        error = m_db.lastError();
        return 0;
    }
    return key;
}

qint64 Outbox::KeepDeletion(qint32 folderKey, std::chrono::milliseconds hold, QString& error) {
    if (!ensureTable(error))
        return 0;
    if (!m_db.exec(QStringLiteral("delete from outbox where [folderkey]=? and [kind]=?"),
                   {folderKey, qint32(OutboxKind::ContentIndex)})) {
        error = m_db.lastError();
        return 0;
    }
    return insert(folderKey, OutboxKind::FolderDeletion, QString(), QByteArray(), hold, error);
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

std::optional<Outbox::Claim> Outbox::Take(qint64 key, std::chrono::milliseconds hold) {
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive())
        return std::nullopt;
    QSqlQuery holder = m_db.query(
        QStringLiteral("select [folderkey], [kind], [holderpid], [helduntil] from outbox where [key]=?"),
        {key});
    if (!holder.next())
        return std::nullopt;
    Claim claim;
    claim.HeldBefore = !holder.value(2).isNull() && holder.value(2).toLongLong() == ownPid();
    if (!claim.HeldBefore && !isFree(holder.value(2), holder.value(3)))
        return std::nullopt;
    claim.Entry.Key = key;
    claim.Entry.FolderKey = holder.value(0).toInt();
    claim.Entry.Kind = OutboxKind(holder.value(1).toInt());
    holder.finish();
    // The document, which may be large, is read only once the entry is this program's.
    QSqlQuery content =
        m_db.query(QStringLiteral("select [document], [settles] from outbox where [key]=?"), {key});
    if (!content.next())
        return std::nullopt;
    claim.Entry.Document = content.value(0).toString();
    if (claim.Entry.Kind == OutboxKind::ContentIndex) {
        std::optional<ContentIndexCommit> commit =
            ContentIndexCommit::fromJson(content.value(1).toString().toUtf8());
        if (commit)
            claim.Entry.Commit = std::move(*commit);
    }
    content.finish();
    if (!m_db.exec(QStringLiteral("update outbox set [holderpid]=?, [helduntil]=? where [key]=?"),
                   {ownPid(), heldUntil(hold), key}) ||
        !transaction.commit())
        return std::nullopt;
    return claim;
}

void Outbox::Release(qint64 key) {
    m_db.exec(QStringLiteral("update outbox set [holderpid]=null, [helduntil]=null where [key]=? and "
                             "[holderpid]=?"),
              {key, ownPid()});
}

bool Outbox::Settle(const OutboxEntry& entry, QString& error) {
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive()) {
        error = m_db.lastError();
        return false;
    }
    if (!ApplyContentIndexCommit(m_db, entry.Commit, error))
        return false;
    if (!m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {entry.Key}) ||
        !transaction.commit()) {
        error = m_db.lastError();
        return false;
    }
    return true;
}

bool Outbox::Drop(qint64 key) {
    return m_db.exec(QStringLiteral("delete from outbox where [key]=?"), {key});
}

QString Outbox::NotWaitingCondition(const QString& folderKeyColumn) {
    return QStringLiteral("ifnull(%1,0) not in (select [folderkey] from outbox)").arg(folderKeyColumn);
}

} // namespace brv
