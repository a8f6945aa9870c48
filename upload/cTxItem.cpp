#include "cTxItem.h"

#include "BlockPlan.h"
#include "BlockZip.h"
#include "GatewayProtocol.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "TransmitSettings.h"
#include "UploadRow.h"
#include "UploadSource.h"
#include "WaitedRequest.h"
#include "cCommError.h"
#include "cConnect.h"
#include "cLargeFile.h"
#include "cXML.h"
#include "pictures/MFreeImage.h"
#include "pictures/ThumbnailChild.h"
#include "store/DbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace brv {

namespace {

const QStringList kShrinkableTypes = {QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("BMP"),
                                      QStringLiteral("PNG"), QStringLiteral("GIF")};

QString now() {
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

} // namespace

struct cTxItem::Transfer {
    QString sendFile;
    cLargeFile input;
    // What a block compares with the file as it was when the send began.
    SourceStamp stamp;
    // The user's file is watched for changes while it goes out; a shrunk copy is this run's own.
    bool watchFile = true;
    BlockPlan plan;
    qint32 startBlock = 1;
    bool zipAllowed = true;
    double ratioSum = 0;
    bool isLast = false;
    QElapsedTimer clock;
    std::optional<UploadRow> row;
};

cTxItem::cTxItem(const TxEnvironment& environment) : m_env(environment) {}

cTxItem::~cTxItem() = default;

void cTxItem::CheckFileStatus() {
    QSqlQuery row =
        m_env.Db.query(QStringLiteral("select [key], path, version from files where [key]=?"), {dbKey});
    OKToSend = false;
    ErrorCode = qint32(RequestErrorCode::ReqErrNotFound);
    if (!row.next()) {
        row.finish();
        ErrorDescription = QStringLiteral("Content not found in local database");
        tellRefusal(RequestErrorCode::ReqErrNotFound);
        return;
    }
    Filename = row.value(1).toString().trimmed();
    Version = row.value(2).isNull() ? 1 : row.value(2).toInt();
    // A read left open would keep its snapshot while a refusal waits for the service, and the row's write
    // would then fail.
    row.finish();
    // Only a regular file is content: a pipe or a device would stall or never end.
    const QFileInfo file(Filename);
    if (!file.isAbsolute() || !file.isFile()) {
        ErrorDescription = QStringLiteral("Content not found on local disk");
        tellRefusal(RequestErrorCode::ReqErrNotFound);
        return;
    }
    OKToSend = true;
    ErrorCode = 0;
    ErrorDescription.clear();
}

bool cTxItem::CheckForRestart() {
    if (!m_restartRow || m_restartRow->key() != UploadKey)
        m_restartRow.emplace(m_env.Db, UploadKey);
    return m_restartRow->HasStopOrder();
}

UploadStatus cTxItem::GetCurrentFileStatus() {
    cConnect& connect = m_env.Connect;
    const cResponse reply = WaitedRequest(connect, notStopped()).send([&](qint32 key) {
        return connect.Comm.SendToBRV(
            UploadStatusUrl(ServiceHost(m_env.Settings.UploadURL), WebdbKey, key, TmrNow()));
    });
    debugLine(
        QStringLiteral("checkdbg.txt"),
        QStringLiteral("done checking current file status %1,%2,%3").arg(now()).arg(WebdbKey).arg(dbKey),
        true);
    const UploadStatus status = UploadStatus::FromReply(reply);
    if (status.kind == UploadStatus::Kind::Failed)
        LogTxError(CommErrUpload, reply.xml);
    return status;
}

qint32 cTxItem::ContentType(const QString& path) {
    return kShrinkableTypes.contains(GetExtension(GetFileName(path)).trimmed().toUpper()) ? 1 : 3;
}

void cTxItem::LogTxError(qint32 code, const QString& description) {
    const cCommError error = cCommError::Now(code, LogSourceTransfer, description);
    error.WriteError();
    if (m_env.Settings.Debug)
        Prompter::current().message(error.DebugText());
}

// The copy gets a name of its own that no other process can have taken, readable by the user only. It is
// opened for the blocks and its name removed at once, so nothing is left behind however the process ends.
// When no copy can be made, the file itself goes out.
QString cTxItem::openShrunkCopy(Transfer& transfer) {
    QTemporaryFile copy(m_env.MiscPath + QStringLiteral("/compress_XXXXXX_") + GetFileName(Filename));
    if (!copy.open())
        return Filename;
    copy.close();
    const QString target = copy.fileName();
    // The picture is decoded by a helper: one that crashes or runs away costs this file its shrinking only.
    if (ThumbnailChild().Shrink(Filename, Resolution, target) != ThumbnailChild::Outcome::Made)
        return Filename;
    const SourceStamp stamp = SourceStamp::Of(target);
    try {
        transfer.input.OpenReadShareFile(target, cLargeFile::Creation::OpenExisting);
    } catch (const cLargeFileError&) {
        return Filename;
    }
    if (stamp.size <= 0) {
        transfer.input.CloseFile();
        return Filename;
    }
    transfer.stamp = stamp;
    transfer.watchFile = false;
    return target;
}

bool cTxItem::busyTestPasses() {
    cLargeFile probe;
    try {
        probe.OpenReadFile(Filename, cLargeFile::Creation::OpenExisting);
    } catch (const cLargeFileError&) {
        return false;
    }
    return true;
}

void cTxItem::refuse(qint32 code, const QString& description) {
    ErrorCode = code;
    ErrorDescription = description;
    done = false;
    tellRefusal(RequestErrorCode(code));
}

void cTxItem::tellRefusal(RequestErrorCode code) {
    MarkPending = !m_env.Connect.SendRequestError(requestkey, code);
    if (MarkPending)
        UploadRow(m_env.Db, UploadFileKey).Failed(qint32(code), false);
}

cTxItem::Outcome cTxItem::fail(const QString& description) {
    ErrorCode = UploadRow::TransferFailed;
    ErrorDescription = description;
    return Outcome::Failed;
}

void cTxItem::Send() {
    if (!busyTestPasses()) {
        refuse(qint32(RequestErrorCode::ReqErrBusy), QStringLiteral("Content file is busy"));
        return;
    }
    inprogress = true;
    Transfer transfer;
    transfer.clock.start();
    debugLine(QStringLiteral("uploadlog.csv"), now() + QLatin1Char(','), true);
    UploadRow(m_env.Db, UploadFileKey).SetInProgress();

    UploadStatus resume{UploadStatus::Kind::StartAt, 1};
    if (Resolution >= 1) {
        resume = GetCurrentFileStatus();
        if (resume.kind == UploadStatus::Kind::Failed)
            return finish(fail(QStringLiteral("Problem reading upload status")), false);
        if (resume.kind == UploadStatus::Kind::NothingToSend)
            return finish(Outcome::Sent, true);
    }

    // A shrunk copy is made anew by every run: what its blocks came from is the user's file.
    const SourceStamp source = SourceStamp::Of(Filename);
    transfer.sendFile = Filename;
    if (ContentType(Filename) == 1 && Resolution > 0)
        transfer.sendFile = openShrunkCopy(transfer);
    if (transfer.watchFile)
        transfer.stamp = source;
    if (!transfer.stamp.exists())
        return finish(fail(QStringLiteral("Content file is not found")), false);

    const qint64 size = transfer.stamp.size;
    transfer.plan = BlockPlan::For(size, DefBlockSize);
    TotalBlocks = transfer.plan.BlockCount;
    TotalBytes = size;
    cXML descriptor;
    descriptor.BlockCount = transfer.plan.BlockCount;
    descriptor.Compressed = m_env.Settings.CompressEnable &&
                            !m_env.Settings.CompressionExcl.IsExcl(transfer.sendFile) && size > 0;
    if (m_env.Settings.Debug)
        descriptor.DebugPath = m_env.MiscPath + QStringLiteral("/upload.xml");
    descriptor.TotalSize = size;
    descriptor.FileKey = dbKey;
    descriptor.RemoteKey = WebdbKey;
    descriptor.Version = Version;
    descriptor.WasShrunk = !transfer.watchFile;

    if (size == 0)
        return finish(sendEmptyFile(descriptor), true);
    UploadSource origin(m_env.Db, dbKey, WebdbKey);
    // A block the service names outside the file cannot be where it stopped: the file goes out whole.
    transfer.startBlock = origin.StartBlock(transfer.plan.Contains(resume.Block) ? resume.Block : 1, source);
    const Outcome outcome = sendBlocks(transfer, descriptor);
    if (outcome == Outcome::Sent && transfer.isLast)
        origin.Forget();
    finish(outcome, transfer.isLast);
}

cTxItem::Outcome cTxItem::sendEmptyFile(cXML& descriptor) {
    descriptor.ActualBlockSize = 0;
    descriptor.Block = 0;
    descriptor.LastBlock = true;
    descriptor.Compressed = false;
    descriptor.MakeXML();
    const cResponse reply = postBlock(descriptor, {});
    if (!reply.Errors.isEmpty() || reply.Elements.isEmpty()) {
        LogTxError(CommErrUpload, reply.xml);
        return fail(QStringLiteral("Problem sending block"));
    }
    UploadRow(m_env.Db, UploadFileKey).EmptyFileComplete();
    SentBytes = 0;
    return Outcome::Sent;
}

cTxItem::Outcome cTxItem::sendBlocks(Transfer& transfer, cXML& descriptor) {
    cLargeFile& input = transfer.input;
    try {
        if (!input.IsOpen())
            input.OpenReadShareFile(transfer.sendFile, cLargeFile::Creation::OpenExisting);
    } catch (const cLargeFileError&) {
        refuse(qint32(RequestErrorCode::ReqErrBusy), QStringLiteral("Content file is busy"));
        return Outcome::Ended;
    }
    input.SeekAbsolute(transfer.plan.StartOffset(transfer.startBlock));
    for (qint32 block = transfer.startBlock; block <= transfer.plan.BlockCount; ++block) {
        if (CheckForRestart())
            return fail(QStringLiteral("Upload restarted..."));
        const Outcome outcome = sendBlock(transfer, descriptor, input, block);
        if (outcome == Outcome::Cancelled)
            return Outcome::Sent;
        if (outcome != Outcome::Sent)
            return outcome;
    }
    return Outcome::Sent;
}

cTxItem::Outcome cTxItem::sendBlock(Transfer& transfer, cXML& descriptor, cLargeFile& input, qint32 block) {
    const BlockPlan& plan = transfer.plan;
    CurrentBlock = block;
    transfer.isLast = block == plan.BlockCount;
    const qint32 size = plan.SizeOf(block);
    QByteArray body = input.ReadBytes(size);
    if (input.BytesRead != size)
        return fail(QStringLiteral("Problem reading block"));
    // Looked at once the block is read: an edit that ended before then shows in the change time.
    if (transfer.watchFile) {
        const SourceStamp stamp = SourceStamp::Of(transfer.sendFile);
        if (!stamp.exists())
            return fail(QStringLiteral("Content file is not found"));
        if (!(stamp == transfer.stamp))
            return fail(QStringLiteral("Content file has changed"));
    }
    if (descriptor.Compressed && transfer.zipAllowed) {
        if (std::optional<QByteArray> archive = ZipBlock(body)) {
            body = std::move(*archive);
            transfer.ratioSum += double(body.size()) / size * 100;
            if (block == plan.SampleCount &&
                transfer.ratioSum / plan.SampleCount > 100 - m_env.Settings.CompressCutoff)
                transfer.zipAllowed = false;
        } else {
            descriptor.Compressed = false;
        }
    } else {
        // Once a block goes plain, so do all that follow.
        descriptor.Compressed = false;
    }
    descriptor.ActualBlockSize = size;
    descriptor.Block = block;
    descriptor.LastBlock = transfer.isLast;
    if (descriptor.Compressed)
        descriptor.CompressedSize = qint32(body.size());
    descriptor.MakeXML();

    const cResponse reply = postBlock(descriptor, body);
    const double elapsed = double(transfer.clock.restart()) / 1000.0;
    if (!reply.Errors.isEmpty() || reply.Elements.isEmpty()) {
        LogTxError(CommErrUpload, reply.xml);
        return fail(QStringLiteral("Problem sending block"));
    }
    if (reply.Elements.first().Name.contains(QLatin1String("CANCEL UPLOAD")))
        return Outcome::Cancelled;

    const qint64 end = plan.EndOffset(block);
    percentcomp = PercentSent(end, TotalBytes);
    if (!transfer.row)
        transfer.row.emplace(m_env.Db, UploadFileKey);
    transfer.row->Progress(block, plan.BlockCount, TotalBytes, end, percentcomp, elapsed);
    debugLine(QStringLiteral("uploadlog.csv"),
              QStringLiteral("%1,%2,%3,%4,%5,%6")
                  .arg(block)
                  .arg(plan.StartOffset(block))
                  .arg(size)
                  .arg(plan.BlockCount)
                  .arg(body.size())
                  .arg(elapsed, 0, 'f', 3),
              false);
    SentBytes = end;
    return Outcome::Sent;
}

cResponse cTxItem::postBlock(const cXML& descriptor, const QByteArray& body) {
    cConnect& connect = m_env.Connect;
    return WaitedRequest(connect, notStopped()).send([&](qint32 key) {
        return connect.Comm.SendToBRVB(UploadBlockUrl(m_env.Settings.UploadURL, key, requestkey, dbKey,
                                                      WebdbKey, TmrNow(), descriptor.XML),
                                       body);
    });
}

// A request may wait minutes for a session or its answer; a stop order ends the wait as it ends the send.
std::function<bool()> cTxItem::notStopped() {
    return [this] { return !CheckForRestart(); };
}

void cTxItem::finish(Outcome outcome, bool isLast) {
    if (outcome == Outcome::Ended)
        return;
    if (outcome == Outcome::Failed) {
        // The row tells the failure only once the mark went: a row seen failed and not complete is the
        // responder's to tell.
        MarkPending = !m_env.Connect.MarkRequestDead(requestkey);
        UploadRow(m_env.Db, UploadFileKey).Failed(UploadRow::TransferFailed, !MarkPending);
    } else if (isLast) {
        UploadRow(m_env.Db, UploadFileKey).Complete();
    }
    inprogress = false;
    done = true;
}

void cTxItem::debugLine(const QString& file, const QString& text, bool truncate) const {
    if (m_env.Settings.Debug)
        AppendDebugLine(m_env.MiscPath + QLatin1Char('/') + file, text, truncate);
}

void AppendDebugLine(const QString& path, const QString& text, bool truncate) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append)))
        file.write((text + QStringLiteral("\r\n")).toUtf8());
}

} // namespace brv
