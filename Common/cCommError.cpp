/*
 * Logs this error's source, code and description through a newly opened cLog.
 */
#include "cCommError.h"

#include "cLog.h"

namespace brv {

void cCommError::WriteError() const {
    cLog log;
    log.Init();
    log.OpenLog();
    log.Source = Source;
    log.WriteError(code, QString(), Description);
}

} // namespace brv
