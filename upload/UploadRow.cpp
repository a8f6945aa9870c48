/*
 * Each method is one statement against the Uploads row with this object's key. The per-block stop
 * check and progress update are prepared on first use and reused; the rest are one-off statements.
 * Return values are the database layer's success flags.
 */
#include "UploadRow.h"

#include "store/DbConnection.h"

namespace brv {

bool UploadRow::SetInProgress() {
    return m_db.exec(QStringLiteral("update uploads set inprogress=1 where [key]=?"), {m_key});
}

// Only a nonzero errorcode is selected, and the answer must be exactly StopOrder, so a row marked
// TransferFailed does not stop a send.
bool UploadRow::HasStopOrder() {
    if (!m_stopOrder)
        m_stopOrder =
            m_db.prepared(QStringLiteral("select errorcode from uploads where errorcode<>0 and [key]=?"));
    m_stopOrder->bindValue(0, m_key);
    return m_db.scalar(*m_stopOrder).toInt() == StopOrder;
}

bool UploadRow::Progress(qint32 block, qint32 blockCount, qint64 totalBytes, qint64 sentBytes, qint32 percent,
                         double elapsedSeconds) {
    if (!m_progress)
        m_progress =
            m_db.prepared(QStringLiteral("update uploads set currentblock=?, totalblocks=?, totalbytes=?, "
                                         "sentbytes=?, percentcomplete=?, inprogress=1, "
                                         "elapsedtime=coalesce(elapsedtime,0)+? where [key]=?"));
    // Bound in the order of the placeholders. elapsedSeconds is added to the stored time, with
    // null counting as 0, so the time adds up over blocks and runs.
    const QVariantList values{block, blockCount, totalBytes, sentBytes, percent, elapsedSeconds, m_key};
    for (qsizetype i = 0; i < values.size(); ++i)
        m_progress->bindValue(int(i), values[i]);
    return m_db.exec(*m_progress);
}

bool UploadRow::EmptyFileComplete() {
    return m_db.exec(
        QStringLiteral("update uploads set complete=-1, percentcomplete=100, inprogress=0 where [key]=?"),
        {m_key});
}

// When told is set, complete becomes -1 and the row is finished; otherwise complete=0 leaves the
// row for the responder.
bool UploadRow::Failed(qint32 code, bool told) {
    return m_db.exec(
        QStringLiteral("update uploads set error=-1, errorcode=?, inprogress=0, complete=? where [key]=?"),
        {code, told ? -1 : 0, m_key});
}

bool UploadRow::Complete() {
    return m_db.exec(QStringLiteral("update uploads set complete=-1, inprogress=0 where [key]=?"), {m_key});
}

// Unlike Complete, this leaves inprogress as it is.
bool UploadRow::MarkFinished() {
    return m_db.exec(QStringLiteral("update uploads set complete=-1 where [key]=?"), {m_key});
}

} // namespace brv
