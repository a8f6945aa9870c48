#pragma once

#include "GatewayProtocol.h"
#include "UploadRow.h"
#include "UploadStatus.h"
#include "cResponse.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QByteArray;

namespace brv {

class DbConnection;
class cConnect;
class cLargeFile;
class cXML;
struct BlockPlan;
struct TransmitSettings;

// What every upload item of a run shares: the database, the session, the settings and the work folder.
struct TxEnvironment {
    DbConnection& Db;
    cConnect& Connect;
    const TransmitSettings& Settings;
    // Work copies go here, and the debug files when Settings.Debug is set.
    QString MiscPath;
};

// One upload: the file of one Uploads row, its checks, its transfer in blocks and its progress.
//
// Send reads the file through one shared-read open and never holds more than one block and its archive in
// memory. It goes on where the service stopped only with the file whose earlier blocks went (UploadSource),
// else from the first block. A block shorter than planned before the end of the file, a file that is
// replaced or changes (its size, modification time or change time) while it goes out, a block reply without
// any element and a failed status query all fail the upload: the row gets Error and ErrorCode 23 and the
// service the dead mark, once: when no session takes it now, the responder sends it (MarkPending), and so it
// does with a refusal. A block, or the status query, that no session takes waits for one at the pace of the
// openings (WaitedRequest), unless a stop order comes, which also cuts short an exchange under way. The user's
// file is only read; an image shrunk for the upload goes into a private work copy whose name is gone once it
// is open, so none is left behind, even by a process that is killed.
class cTxItem {
public:
    explicit cTxItem(const TxEnvironment& environment);
    ~cTxItem();
    cTxItem(const cTxItem&) = delete;
    cTxItem& operator=(const cTxItem&) = delete;

    // Files key of the file (Uploads.FileKey).
    qint32 dbKey = 0;
    bool done = false;
    bool inprogress = false;
    // Full path of the file (Files.Path, trimmed).
    QString Filename;
    // An UploadType: 1, or 2 when the next upload is to be asked for afterwards.
    qint32 requesttype = 0;
    // The service's key of the request.
    qint32 requestkey = 0;
    qint32 UploadKey = 0;
    qint32 UploadFileKey = 0;
    // The service's key of the media.
    qint32 WebdbKey = 0;
    // Width to which a wider image is shrunk; from 1 on, the service is also asked where to resume.
    qint32 Resolution = 0;
    qint32 Version = 1;
    bool OKToSend = false;
    // 0; the refusal sent to the service (1 not found, 12 busy); or 23 after a failed transfer.
    qint32 ErrorCode = 0;
    QString ErrorDescription;
    qint32 DefBlockSize = 256000;
    qint32 CurrentBlock = 0;
    qint32 TotalBlocks = 0;
    qint64 TotalBytes = 0;
    qint64 SentBytes = 0;
    qint32 percentcomp = 0;
    // The upload failed or was refused and the service did not hear its dead mark or refusal: the row is
    // left failed without Complete, so the responder tells the service once a session takes its marks.
    bool MarkPending = false;

    // Finds the file's row and the file; refuses the request (not found) when either is missing.
    void CheckFileStatus();
    // The row carries the stop order.
    bool CheckForRestart();
    // Asks the service where the upload is to resume.
    UploadStatus GetCurrentFileStatus();
    void Send();

    // 1 for the picture types that may be shrunk (JPG, JPEG, BMP, PNG, GIF), else 3.
    static qint32 ContentType(const QString& path);

private:
    // Where Send stands once the file to send is known.
    struct Transfer;
    enum class Outcome {
        Sent,      // on to the end marks
        Failed,    // the upload failed: the row and the service are told
        Cancelled, // the service stopped the upload; not a failure
        Ended,     // refused: no end marks
    };

    void LogTxError(qint32 code, const QString& description);
    // The file to send: a shrunk copy of the image, open in transfer, or the file itself.
    QString openShrunkCopy(Transfer& transfer);
    bool busyTestPasses();
    // Refuses the request with a reason and leaves Send early.
    void refuse(qint32 code, const QString& description);
    // Sends the refusal; one the service did not hear is left in the row for the responder.
    void tellRefusal(RequestErrorCode code);
    Outcome fail(const QString& description);
    Outcome sendEmptyFile(cXML& descriptor);
    Outcome sendBlocks(Transfer& transfer, cXML& descriptor);
    Outcome sendBlock(Transfer& transfer, cXML& descriptor, cLargeFile& input, qint32 block);
    // One command 111: the descriptor in the address, the block (or its archive) as the body.
    cResponse postBlock(const cXML& descriptor, const QByteArray& body);
    // Whether a request waiting for a session is still wanted: no stop order came meanwhile.
    std::function<bool()> notStopped();
    void finish(Outcome outcome, bool isLast);
    void debugLine(const QString& file, const QString& text, bool truncate) const;

    TxEnvironment m_env;
    // Asked for the stop order before every block.
    std::optional<UploadRow> m_restartRow;
};

// Writes the text and a line break to the file, emptied first when truncate is set; errors are ignored.
void AppendDebugLine(const QString& path, const QString& text, bool truncate);

} // namespace brv
