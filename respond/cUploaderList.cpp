/*
 * Admits uploads and supervises their transmitters through the Uploads table and the service
 * session. Add cleans the list, then applies the count, TA, file and same-file checks before
 * starting a cUploader. Clean runs from Add and Sending; it compares each transmitter's process
 * with its row, tells the service through tellEnded or tellFailure, and drops the upload. A row
 * that has been told for is set to complete -1, and ClearCompleteUploads deletes it.
 * TellLeftFailures handles rows left by an earlier responder and lists unfinished ones that have
 * no process, so the next Clean treats them as ended.
 */
#include "cUploaderList.h"

#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "Standard_Functions.h"
#include "UploadStatus.h"
#include "cConnect.h"
#include "store/DbConnection.h"

#include <algorithm>
#include <optional>

namespace brv {

namespace {

constexpr qint32 kTypeChained = 2;
constexpr qint32 kRequestTA = 15;
// An admission whose database work fails refuses the request as a busy file: the refusal the service takes
// as "not now" and asks again for, where 1 and 21 would tell it that the file is gone for good.
constexpr RequestErrorCode kAdmissionFailed = RequestErrorCode::ReqErrBusy;

} // namespace

cUploaderList::cUploaderList(DbConnection& db, cConnect& session) : m_db(db), m_session(session) {}

cUploaderList::~cUploaderList() = default;

qint32 cUploaderList::Add(const QString& filekeys, qint32 RequestKey, qint32 nType, qint32 nRes,
                          qint32 nOrigType) {
    // Ended transmitters and complete rows are cleared first, so they no longer count toward
    // MaxUploads.
    Clean();
    ClearCompleteUploads();
    // With MaxUploads at 3, a request that arrives while three uploads are listed is refused, and
    // the refusal is recorded in Errors.
    if (count() >= MaxUploads) {
        AddUploadError(RequestErrorCode::ReqErrTooMany,
                       QStringLiteral("Too many concurrent uploads requested"));
        return qint32(RequestErrorCode::ReqErrTooMany);
    }
    if (nType == kTypeChained) {
        int taUploads = 0;
        int otherChained = 0;
        for (const auto& upload : m_uploaders) {
            if (upload->nType != kTypeChained)
                continue;
            (upload->OrigType == kRequestTA ? taUploads : otherChained) += 1;
        }
        // One listed non-TA upload of UploadType 2 still admits a TA request. Two such uploads, or
        // any listed TA upload, refuse it.
        if (nOrigType == kRequestTA && (taUploads > 0 || otherChained > 1)) {
            AddUploadError(RequestErrorCode::ReqErrTwoTA,
                           QStringLiteral("More than one TA upload requested"));
            return qint32(RequestErrorCode::ReqErrTwoTA);
        }
    }
    if (const qint32 code = PreCheckFile(filekeys); code != 0)
        return code;
    // Only first items are compared: a request for file 7 is refused as busy while "7&&3" is
    // listed.
    if (sendsFile(FirstUploadItem(filekeys).FileKey))
        return qint32(RequestErrorCode::ReqErrBusy);
    auto upload = std::make_unique<cUploader>();
    upload->filekeys = filekeys;
    upload->RequestKey = RequestKey;
    upload->nType = nType;
    upload->OrigType = nOrigType;
    upload->Resolution = nRes;
    // A failed start lists nothing, so the refused request leaves no trace in the list.
    if (!upload->Start(m_db))
        return qint32(kAdmissionFailed);
    m_uploaders.push_back(std::move(upload));
    return 0;
}

qint32 cUploaderList::PreCheckFile(const QString& filekeys) {
    // An empty file part names no file key: the transmitter could only refuse it.
    for (const QString& item : filekeys.split(QLatin1Char(';'))) {
        // Items are checked in their ';' order, and the first one that fails decides the code.
        const std::optional<UploadFileItem> parsed = ParseUploadItem(item);
        if (!parsed)
            return qint32(RequestErrorCode::ReqErrNoFile);
        const QVariant path =
            m_db.scalar(QStringLiteral("select [path] from files where [key]=?"), {parsed->FileKey});
        // This is checked before the path's validity, so a read that fails is not taken as a
        // missing row.
        if (m_db.lastFailed())
            return qint32(kAdmissionFailed);
        if (!path.isValid())
            return qint32(RequestErrorCode::ReqErrNoFile);
        if (!FileExists(NullToString(path)))
            return qint32(RequestErrorCode::ReqErrNotFound);
        if (!IsFileFreeOfWriters(NullToString(path)))
            return qint32(RequestErrorCode::ReqErrBusy);
    }
    return 0;
}

bool cUploaderList::Sending() {
    // Clean runs only when something is listed, so an empty list costs no database work.
    if (!m_uploaders.empty()) {
        Clean();
        ClearCompleteUploads();
    }
    return !m_uploaders.empty();
}

qint32 cUploaderList::PriorityPercent() {
    if (m_uploaders.empty())
        return 0;
    cUploader* shown = m_uploaders.front().get();
    // A single upload is shown whatever its type. With several, the oldest one not of UploadType 2
    // is shown. If all are of UploadType 2, the result is 0 and UploadingFileKey keeps its earlier
    // value.
    if (m_uploaders.size() > 1) {
        shown = nullptr;
        for (const auto& upload : m_uploaders) {
            if (upload->nType != kTypeChained) {
                shown = upload.get();
                break;
            }
        }
        if (!shown)
            return 0;
    }
    UploadingFileKey = shown->dbKey;
    return shown->PercentComplete(m_db);
}

void cUploaderList::Clean() {
    // Walks from newest to oldest. erase returns the following position, and the next decrement
    // reaches the preceding element, so no element is skipped.
    for (auto it = m_uploaders.end(); it != m_uploaders.begin();) {
        --it;
        cUploader& upload = **it;
        // Whether it runs is asked first: a transmitter that completes its row and ends in between is then
        // seen complete, never dead.
        const bool running = upload.IsExeRunning();
        const std::optional<bool> complete = upload.Complete(m_db);
        // A row that cannot be read is neither: the next poll reads it again.
        if (!complete)
            continue;
        // An upload that is not running and whose row is complete is dropped at once. One whose
        // row is incomplete is dropped only after tellEnded succeeds. A running upload with an
        // incomplete row is kept.
        if (!running) {
            if (!*complete && !tellEnded(upload))
                continue;
            upload.Forget(m_db);
            it = m_uploaders.erase(it);
        } else if (*complete) {
            // A finished transmitter still asks for its next upload and closes its session.
            if (upload.MillisecondsSinceComplete() < m_grace.count())
                continue;
            upload.Kill(m_db);
            it = m_uploaders.erase(it);
        }
    }
}

void cUploaderList::ClearCompleteUploads() {
    // Matches any nonzero complete value, so the rows that completeRow set to -1 go too.
    m_db.exec(QStringLiteral("delete from uploads where ifnull([complete],0)<>0"));
}

void cUploaderList::Shutdown() {
    while (!m_uploaders.empty()) {
        cUploader& upload = *m_uploaders.back();
        // The dead mark, the kill and the completed row come together, so the next responder never
        // tells for this upload again.
        m_session.MarkRequestDead(upload.RequestKey);
        upload.Kill(m_db);
        completeRow(upload.dbKey);
        m_uploaders.pop_back();
    }
}

void cUploaderList::TellLeftFailures() {
    struct Left {
        qint32 uploadKey, requestKey, errorCode;
    };
    std::vector<Left> left;
    {
        // Read whole before any write: a statement still reading holds its table.
        QSqlQuery rows = m_db.query(
            QStringLiteral("select [key], [requestkey], [errorcode] from uploads where ifnull([error],0)<>0 "
                           "and ifnull([complete],0)=0 order by [key]"));
        while (rows.next())
            left.push_back({rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toInt()});
    }
    for (const Left& row : left)
        tellFailure(row.uploadKey, row.requestKey, row.errorCode);
    // tellFailure has completed each row it told for, so this delete removes them before
    // adoptLeftUploads reads what is left.
    ClearCompleteUploads();
    adoptLeftUploads();
}

void cUploaderList::adoptLeftUploads() {
    QSqlQuery rows = m_db.query(
        QStringLiteral("select [key], [requestkey], [type], [filekey], [remotekey] from uploads where "
                       "ifnull([error],0)=0 and ifnull([complete],0)=0 order by [key]"));
    const QString transmitter = ProgramFolder::path() + QLatin1Char('/') + kTransmitterProgram;
    while (rows.next()) {
        auto upload = std::make_unique<cUploader>();
        upload->dbKey = rows.value(0).toInt();
        // A row whose transmitter still runs with "/UP key" is not listed.
        if (ProcessControl::IsRunningWith(transmitter, {QStringLiteral("/UP %1").arg(upload->dbKey)}))
            continue;
        upload->RequestKey = rows.value(1).toInt();
        upload->nType = rows.value(2).toInt();
        upload->RemoteKey = rows.value(4).toInt();
        // pid stays 0, so IsExeRunning is false and the next Clean sends the upload through
        // tellEnded. The filekeys are rebuilt so that sendsFile sees the file.
        upload->filekeys = QStringLiteral("%1&&%2").arg(rows.value(3).toInt()).arg(upload->RemoteKey);
        m_uploaders.push_back(std::move(upload));
    }
}

bool cUploaderList::tellEnded(const cUploader& upload) {
    std::optional<qint32> failure;
    {
        QSqlQuery row =
            m_db.query(QStringLiteral("select ifnull([error],0), [errorcode] from uploads where [key]=?"),
                       {upload.dbKey});
        // A missing row counts as told when the read itself succeeded, and waits for the next poll
        // when it failed.
        if (!row.next())
            return !m_db.lastFailed();
        if (row.value(0).toInt() != 0)
            failure = row.value(1).toInt();
    }
    if (failure) {
        tellFailure(upload.dbKey, upload.RequestKey, *failure);
        return true;
    }
    // Killed: its last block may have reached the service before the answer came back.
    const int stamp = TmrNow();
    const cResponse reply = m_session.SendInSession([&](qint32 key) {
        return m_session.Comm.SendToBRV(
            UploadStatusUrl(ServiceHost(m_uploadUrl), upload.RemoteKey, key, stamp));
    });
    // Without a session or an answer status, the row stays untold and is asked again at the next
    // poll.
    if (m_session.SessionKey == 0 || m_session.Comm.LastStatus == 0)
        return false;
    // The row is completed with inprogress cleared, just as a finished upload's row is, and the
    // next ClearCompleteUploads deletes it.
    if (UploadStatus::FromReply(reply).kind == UploadStatus::Kind::NothingToSend) {
        m_db.exec(QStringLiteral("update uploads set complete=-1, inprogress=0 where [key]=?"),
                  {upload.dbKey});
        return true;
    }
    m_session.MarkRequestDead(upload.RequestKey);
    completeRow(upload.dbKey);
    return true;
}

// The transmitter leaves a refusal's reason in the row; any other code is a failed transfer.
void cUploaderList::tellFailure(qint32 uploadKey, qint32 requestKey, qint32 errorCode) {
    switch (RequestErrorCode(errorCode)) {
    // Only these three codes reach the service as refusals; any other code becomes a dead mark.
    case RequestErrorCode::ReqErrNotFound:
    case RequestErrorCode::ReqErrBusy:
    case RequestErrorCode::ReqErrNoFile:
        m_session.SendRequestError(requestKey, RequestErrorCode(errorCode));
        break;
    default:
        m_session.MarkRequestDead(requestKey);
    }
    completeRow(uploadKey);
}

void cUploaderList::completeRow(qint32 uploadKey) {
    // -1 is nonzero, so Complete, the supervision queries and ClearCompleteUploads all treat the
    // row as complete.
    m_db.exec(QStringLiteral("update uploads set complete=-1 where [key]=?"), {uploadKey});
}

const cUploader* cUploaderList::Find(qint32 RequestKey) const {
    const auto found = std::find_if(m_uploaders.cbegin(), m_uploaders.cend(),
                                    [&](const auto& upload) { return upload->RequestKey == RequestKey; });
    return found == m_uploaders.cend() ? nullptr : found->get();
}

bool cUploaderList::sendsFile(qint32 fileKey) const {
    return std::any_of(m_uploaders.cbegin(), m_uploaders.cend(), [&](const auto& upload) {
        return FirstUploadItem(upload->filekeys).FileKey == fileKey;
    });
}

void cUploaderList::AddUploadError(RequestErrorCode code, const QString& description) {
    // Errors keeps every recorded refusal until ClearErrors empties it.
    Errors.append({qint32(code), description});
}

} // namespace brv
