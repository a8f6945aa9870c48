#include "UploadRow.h"

#include "DbConnection.h"

#include <QSqlError>

namespace brv {

bool UploadRow::SetInProgress() {
    return m_db.exec(QStringLiteral("update uploads set inprogress=1 where [key]=?"), {m_key});
}

QSqlQuery* UploadRow::run(std::optional<QSqlQuery>& statement, const QString& sql,
                          const QVariantList& values) {
    if (!statement) {
        statement.emplace(m_db.database());
        if (!statement->prepare(sql)) {
            m_db.recordFailure(statement->lastError().text());
            statement.reset();
            return nullptr;
        }
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        statement->bindValue(int(i), values[i]);
    if (!statement->exec()) {
        m_db.recordFailure(statement->lastError().text());
        return nullptr;
    }
    return &*statement;
}

bool UploadRow::HasStopOrder() {
    QSqlQuery* found = run(
        m_stopOrder, QStringLiteral("select errorcode from uploads where errorcode<>0 and [key]=?"), {m_key});
    const bool stop = found && found->next() && found->value(0).toInt() == StopOrder;
    // Ends the read, which would otherwise hold the database's log from being written back.
    if (found)
        found->finish();
    return stop;
}

bool UploadRow::Progress(qint32 block, qint32 blockCount, qint64 totalBytes, qint64 sentBytes, qint32 percent,
                         double elapsedSeconds) {
    QSqlQuery* done = run(m_progress,
                          QStringLiteral("update uploads set currentblock=?, totalblocks=?, totalbytes=?, "
                                         "sentbytes=?, percentcomplete=?, inprogress=1, "
                                         "elapsedtime=coalesce(elapsedtime,0)+? where [key]=?"),
                          {block, blockCount, totalBytes, sentBytes, percent, elapsedSeconds, m_key});
    if (done)
        done->finish();
    return done != nullptr;
}

bool UploadRow::EmptyFileComplete() {
    return m_db.exec(
        QStringLiteral("update uploads set complete=-1, percentcomplete=100, inprogress=0 where [key]=?"),
        {m_key});
}

bool UploadRow::Failed() {
    return m_db.exec(QStringLiteral("update uploads set error=-1, errorcode=?, inprogress=0 where [key]=?"),
                     {qint32(TransferFailed), m_key});
}

bool UploadRow::Complete() {
    return m_db.exec(QStringLiteral("update uploads set complete=-1, inprogress=0 where [key]=?"), {m_key});
}

bool UploadRow::MarkFinished() {
    return m_db.exec(QStringLiteral("update uploads set complete=-1 where [key]=?"), {m_key});
}

} // namespace brv
