#pragma once

#include "brvlog_export.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace brv {

// The codes of recorded communications errors.
enum CommErrorCode : qint32 {
    CommErrSend = 8,
    CommErrReply = 9,
    CommErrInfoReply = 11,
    CommErrInitSession = 1002,
    CommErrCloseSession = 1003,
    CommErrIndexUpdate = 1006,
    CommErrRequestError = 1008,
    CommErrClientData = 1013,
    CommErrSession = 1014,
    CommErrUpload = 1018,
    CommErrDeleteFolder = 1022,
};

// The component that recorded an error.
enum LogSource : qint32 {
    LogSourceComm = 1,     // the gateway client
    LogSourceTransfer = 2, // the responder's and the transmitter's session wrappers, the upload items
    LogSourceDetector = 3,
    LogSourceWizard = 4, // the wizard's and the console's session wrappers
};

// One recorded communications error. The recording component fills it in, writes it once to the error log
// and keeps it in its Errors collection for its caller to inspect.
class BRVLOG_EXPORT cCommError {
public:
    // A record dated now, keeping what cLog::Excerpt keeps of the description.
    static cCommError Now(qint32 code, qint32 source, const QString& description);

    // Appends the record to the error log, which stamps its own date; failures of the log are ignored.
    void WriteError() const;
    // What a developer's message box shows of the record: "Error Code: ", the code, two line breaks and the
    // description without its surrounding blanks.
    QString DebugText() const;

    qint32 code = 0; // a CommErrorCode
    QString Description;
    QDateTime ErrDate;
    qint32 Source = 0; // a LogSource
};

} // namespace brv
