/*
 * Parses an upload's file part and runs one upload. Start inserts an Uploads row from the first
 * file item, launches the transmitter with that row's key, and registers its process id.
 * cUploaderList supervises by comparing the row and the process through Complete, PercentComplete
 * and IsExeRunning. Kill and Forget end the process or drop its registered id, and
 * MillisecondsSinceComplete times the grace period after a row is seen complete.
 */
#include "cUploader.h"

#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "store/BRV_Tx_PID.h"
#include "store/DbConnection.h"

namespace brv {

namespace {

// Trims the text and accepts any whole number, negative numbers included.
std::optional<qint32> wholeNumber(const QString& text) {
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

} // namespace

std::optional<UploadFileItem> ParseUploadItem(const QString& item) {
    // "12&&5" gives {12, 5}; "12" and "12&&x" give {12, 0}; "x&&5" gives null.
    const QStringList parts = item.split(QStringLiteral("&&"));
    const std::optional<qint32> fileKey = wholeNumber(parts.value(0));
    if (!fileKey)
        return std::nullopt;
    return UploadFileItem{*fileKey, wholeNumber(parts.value(1)).value_or(0)};
}

UploadFileItem FirstUploadItem(const QString& filekeys) {
    // "12&&5;13" gives {12, 5}, and an empty file part gives {0, 0}.
    return ParseUploadItem(filekeys.split(QLatin1Char(';')).value(0)).value_or(UploadFileItem{});
}

bool cUploader::Start(DbConnection& db) {
    dbKey = InsertUploadRow(db);
    // A key of 0 means the insert failed, and no process has been started at that point.
    if (dbKey == 0)
        return false;
    // One argument, as the transmitter has always been started: the switch, a blank and the key.
    pid = ProcessControl::StartProgram(ProgramFolder::path() + QLatin1Char('/') + kTransmitterProgram,
                                       {QStringLiteral("/UP ") + QString::number(dbKey)});
    // Only a started process, with an id above 0, is registered.
    if (pid > 0 && !RegisterPID(db, pid))
        Kill(db);
    return true;
}

qint32 cUploader::InsertUploadRow(DbConnection& db) {
    const UploadFileItem item = FirstUploadItem(filekeys);
    // Kept on the object because tellEnded later asks the service's status page with it.
    RemoteKey = item.RemoteKey;
    QSqlQuery insert = db.query(
        QStringLiteral(
            "insert into uploads ([RequestKey], [Type], [RequestDate], [TotalBlocks], [TotalBytes], "
            "[SentBytes], [PercentComplete], [CurrentBlock], [ElapsedTime], [ErrorCode], [Complete], "
            "[InProgress], [Error], [Resolution], [FileKey], [RemoteKey]) "
            "values (?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?)"),
        {RequestKey, nType, DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), Resolution, item.FileKey,
         item.RemoteKey});
    if (!insert.isActive())
        return 0;
    return insert.lastInsertId().toInt();
}

std::optional<bool> cUploader::Complete(DbConnection& db) const {
    const QVariant complete =
        db.scalar(QStringLiteral("select [complete] from uploads where [key]=?"), {dbKey});
    if (db.lastFailed())
        return std::nullopt;
    // A missing row reads as invalid and gives true (gone). A NULL value gives false. Any nonzero
    // value, including -1, gives true.
    return !complete.isValid() || (!complete.isNull() && complete.toInt() != 0);
}

bool cUploader::IsExeRunning() const {
    // The process must have an id, be running, and be one of our own programs; all three must
    // hold.
    return pid > 0 && ProcessControl::IsProcessRunning(pid) && IsOwnProgramProcess(pid);
}

qint32 cUploader::PercentComplete(DbConnection& db) const {
    // A row that is not in progress, or is complete or in error, returns no value, which toInt
    // turns into 0.
    return db
        .scalar(QStringLiteral("select [percentcomplete] from uploads where (ifnull([inprogress],0)<>0) and "
                               "(ifnull([complete],0)=0) and (ifnull([error],0)=0) and ([key]=?)"),
                {dbKey})
        .toInt();
}

void cUploader::Kill(DbConnection& db) {
    // Never a program that was given the id after our transmitter ended.
    if (IsOwnProgramProcess(pid))
        ProcessControl::KillProcess(pid);
    Forget(db);
}

void cUploader::Forget(DbConnection& db) {
    UnregisterPID(db, pid);
}

qint64 cUploader::MillisecondsSinceComplete() {
    // The timer starts on the first call, so that call returns about 0 and later calls return the
    // time since then.
    if (!m_completeSeen.isValid())
        m_completeSeen.start();
    return m_completeSeen.elapsed();
}

} // namespace brv
