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
// has its request marked dead; one whose row is complete is given time to ask for its next upload and close
// its session before it is ended.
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
    // The listed upload of the request; null when none is.
    const cUploader* Find(qint32 RequestKey) const;
    void ClearErrors() { Errors.clear(); }

    int count() const { return int(m_uploaders.size()); }
    const cUploader& at(int index) const { return *m_uploaders[size_t(index)]; }
    void setGracePeriod(std::chrono::milliseconds period) { m_grace = period; }

    qint32 UploadingFileKey = 0;
    QList<cUploadError> Errors;

private:
    // Whether a listed upload sends the file.
    bool sendsFile(qint32 fileKey) const;
    void AddUploadError(RequestErrorCode code, const QString& description);

    DbConnection& m_db;
    cConnect& m_session;
    std::vector<std::unique_ptr<cUploader>> m_uploaders; // oldest first
    std::chrono::milliseconds m_grace = DefaultGracePeriod;
};

} // namespace brv
