#pragma once

#include "GatewayProtocol.h"
#include "cUploader.h"

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

namespace brv {

class DbConnection;
class cConnect;

// One refusal for too many uploads (19) or a second TA upload (20).
struct cUploadError {
    qint32 Code = 0;
    QString Description;
};

// The running uploads of the responder: admits or refuses each upload request, starts one transmitter per
// upload and supervises the transmitters on every poll. A transmitter that ended without completing its row
// is told for by the row: a failure or refusal the service did not hear goes to it as the dead mark or the
// refusal; a row the transmitter left in progress (it was killed) is told by what the service holds, asked
// first: a file it holds whole is finished as a completed upload is, any other request is marked dead. A
// transmitter whose row is complete is given time to ask for its next upload and close its session before
// it is ended. A row told for is complete, so it is told once, by this responder or the next.
class cUploaderList {
public:
    static constexpr int MaxUploads = 3;
    static constexpr std::chrono::milliseconds DefaultGracePeriod{30'000};

    cUploaderList(DbConnection& db, cConnect& session);
    ~cUploaderList();

    // 0 when the upload was started, else the refusal (19, 20, 21, 1 or 12); a refusal makes no row and
    // starts nothing. Database work that fails refuses with 12, and so does a file another listed upload
    // sends: one transmitter a file, so no block goes twice, and the service asks again later.
    qint32 Add(const QString& filekeys, qint32 RequestKey, qint32 nType, qint32 nRes, qint32 nOrigType);
    // 0, or the refusal of the first item that fails: 21 no Files row (an empty file part names none), 1 no
    // file on the disk, 12 a file that another process has open for writing or a Files row that cannot be
    // read.
    qint32 PreCheckFile(const QString& filekeys);
    // Supervises, then tells whether any upload is listed.
    bool Sending();
    // The percent of the upload to show (the oldest one not of UploadType 2), which UploadingFileKey names.
    qint32 PriorityPercent();
    void Clean();
    void ClearCompleteUploads();
    // Marks every listed upload's request dead and ends its transmitter.
    void Shutdown();
    // Tells the service of the failures and refusals that transmitters left in their rows while no responder
    // listed them (the responder that started them was killed, say), and lists the uploads left in progress
    // whose transmitter no longer runs, to be told for at the next poll as any ended transmitter's are.
    void TellLeftFailures();
    // The listed upload of the request; null when none is.
    const cUploader* Find(qint32 RequestKey) const;
    void ClearErrors() { Errors.clear(); }

    int count() const { return int(m_uploaders.size()); }
    const cUploader& at(int index) const { return *m_uploaders[size_t(index)]; }
    void setGracePeriod(std::chrono::milliseconds period) { m_grace = period; }
    // Where the upload-status page is (the UploadURL setting).
    void setUploadUrl(const QString& url) { m_uploadUrl = url; }

    qint32 UploadingFileKey = 0;
    QList<cUploadError> Errors;

private:
    // Whether a listed upload sends the file.
    bool sendsFile(qint32 fileKey) const;
    void AddUploadError(RequestErrorCode code, const QString& description);
    // Tells the service how the upload whose transmitter ended left its row; false when that must wait for
    // the next poll: the service's status page could not be asked.
    bool tellEnded(const cUploader& upload);
    // The failure the row holds goes to the service (refusal or dead mark) or waits for a session, and the
    // row is complete.
    void tellFailure(qint32 uploadKey, qint32 requestKey, qint32 errorCode);
    void completeRow(qint32 uploadKey);
    // Lists the rows left in progress whose transmitter no longer runs, without a process of their own.
    void adoptLeftUploads();

    DbConnection& m_db;
    cConnect& m_session;
    std::vector<std::unique_ptr<cUploader>> m_uploaders; // oldest first
    std::chrono::milliseconds m_grace = DefaultGracePeriod;
    QString m_uploadUrl;
};

} // namespace brv
