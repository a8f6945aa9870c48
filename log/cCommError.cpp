/*
 * Builds, logs and formats one communications error record. WriteError opens a new cLog on each
 * call and sets its Source before writing, so the log row names this record's component.
 */
#include "cCommError.h"

#include "cLog.h"

namespace brv {

cCommError cCommError::Now(qint32 code, qint32 source, const QString& description) {
    cCommError error;
    error.code = code;
    error.Source = source;
    error.Description = cLog::Excerpt(description);
    error.ErrDate = QDateTime::currentDateTime();
    return error;
}

void cCommError::WriteError() const {
    cLog log;
    log.Init();
    log.OpenLog();
    log.Source = Source;
    log.WriteError(code, QString(), Description);
}

QString cCommError::DebugText() const {
    return QLatin1String("Error Code: ") + QString::number(code) + QLatin1String("\r\n\r\n") +
           Description.trimmed();
}

} // namespace brv
