#include "UploadRow.h"

#include "DbConnection.h"

namespace brv {

bool UploadRow::SetInProgress() {
    return m_db.exec(QStringLiteral("update uploads set inprogress=1 where [key]=?"), {m_key});
}

bool UploadRow::HasStopOrder() {
    return m_db.scalar(QStringLiteral("select errorcode from uploads where errorcode<>0 and [key]=?"),
                       {m_key})
               .toInt() == StopOrder;
}

bool UploadRow::Progress(qint32 block, qint32 blockCount, qint64 totalBytes, qint64 sentBytes, qint32 percent,
                         double elapsedSeconds) {
    return m_db.exec(QStringLiteral("update uploads set currentblock=?, totalblocks=?, totalbytes=?, "
                                    "sentbytes=?, percentcomplete=?, inprogress=1, "
                                    "elapsedtime=coalesce(elapsedtime,0)+? where [key]=?"),
                     {block, blockCount, totalBytes, sentBytes, percent, elapsedSeconds, m_key});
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
