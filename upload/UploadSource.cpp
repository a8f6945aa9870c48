/*
 * Decides where an upload starts by comparing the file as it is now with the stamp stored when its
 * first block went. StartBlock trusts the block the service names only when the stamps match.
 * Otherwise it stores the current stamp and starts at 1. Forget drops the record after a whole
 * send. Each time is stored as one 64-bit nanosecond count.
 */
#include "UploadSource.h"

#include "FileLister.h"
#include "store/Database.h"

namespace brv {

namespace {

constexpr qint64 kNanoseconds = 1'000'000'000;

} // namespace

SourceStamp SourceStamp::Of(const QString& path) {
    ListedFile file;
    if (!FileLister::stat(path, file))
        return {};
    // Example: modified at 1000 s and 5 ns gives 1000000000005.
    return {file.device, file.inode, file.size, file.modified * kNanoseconds + file.modifiedNanoseconds,
            file.changed * kNanoseconds + file.changedNanoseconds};
}

UploadSource::UploadSource(DbConnection& db, qint32 fileKey, qint32 mediaKey)
    : m_db(db), m_fileKey(fileKey), m_mediaKey(mediaKey) {}

// Example: named 5 with a matching stamp returns 5; named 5 with a changed file, or named 1,
// records the current stamp and returns 1. Without the table nothing is recorded or compared, and
// the send starts at 1.
qint32 UploadSource::StartBlock(qint32 named, const SourceStamp& now) {
    // A database no upgrade has reached yet gets the table here.
    const bool kept = EnsureTable(m_db, DbTable::UploadSources);
    if (named > 1 && kept && sameAsRecorded(now))
        return named;
    if (kept)
        record(now);
    return 1;
}

bool UploadSource::sameAsRecorded(const SourceStamp& now) {
    // A missing file never matches, even if a record exists.
    if (!now.exists())
        return false;
    QSqlQuery row =
        m_db.query(QStringLiteral("select [Device], [Inode], [Size], [ModifiedNs], [ChangedNs] from "
                                  "UploadSources where [FileKey]=? and [RemoteKey]=?"),
                   {m_fileKey, m_mediaKey});
    if (!row.next())
        return false;
    // Device and inode come back from signed columns and are cast back to unsigned, which undoes
    // the cast in record.
    const SourceStamp recorded{quint64(row.value(0).toLongLong()), quint64(row.value(1).toLongLong()),
                               row.value(2).toLongLong(), row.value(3).toLongLong(),
                               row.value(4).toLongLong()};
    return recorded == now;
}

void UploadSource::record(const SourceStamp& now) {
    // For a missing file the old record is removed, so no later run goes on from it.
    if (!now.exists()) {
        Forget();
        return;
    }
    // SQLite keeps 64 bits with a sign: device and inode go as their bits.
    m_db.exec(
        QStringLiteral("insert or replace into UploadSources ([FileKey], [RemoteKey], [Device], [Inode], "
                       "[Size], [ModifiedNs], [ChangedNs]) values (?, ?, ?, ?, ?, ?, ?)"),
        {m_fileKey, m_mediaKey, qint64(now.device), qint64(now.inode), now.size, now.modifiedNs,
         now.changedNs});
}

void UploadSource::Forget() {
    // Deletes by file key only, so the records for every media of that file go.
    m_db.exec(QStringLiteral("delete from UploadSources where [FileKey]=?"), {m_fileKey});
}

} // namespace brv
