#pragma once

#include <QSqlQuery>
#include <QtGlobal>
#include <optional>

namespace brv {

class DbConnection;

// The transmitter's writes to one Uploads row and its read of the stop order. The responder reads the
// progress while InProgress is set and Complete and Error are clear, and deletes the row once Complete is.
// The statements of every block (the stop order, the progress) are prepared once per object, so keep it for
// the whole upload.
class UploadRow {
public:
    // ErrorCode values of the row.
    enum Code : qint32 {
        TransferFailed = 23, // the transmitter's own failure mark
        StopOrder = 25,      // placed by another party: stop before the next block
    };

    UploadRow(DbConnection& db, qint32 key) : m_db(db), m_key(key) {}

    qint32 key() const { return m_key; }

    bool SetInProgress();
    // True when the row carries the stop order.
    bool HasStopOrder();
    bool Progress(qint32 block, qint32 blockCount, qint64 totalBytes, qint64 sentBytes, qint32 percent,
                  double elapsedSeconds);
    // An empty file went out.
    bool EmptyFileComplete();
    // The upload failed, or was refused, with that code. A row whose mark the service heard is finished
    // with it; one whose mark no session took is left without Complete, for the responder to tell.
    bool Failed(qint32 code, bool told);
    bool Complete();
    // The transmitter has finished with the row, whatever the outcome.
    bool MarkFinished();

private:
    DbConnection& m_db;
    qint32 m_key;
    std::optional<QSqlQuery> m_stopOrder;
    std::optional<QSqlQuery> m_progress;
};

} // namespace brv
