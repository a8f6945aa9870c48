/*
 * Gives the helper's path: the override from setPath when one is set, otherwise the name joined to
 * the program folder, both under one mutex.
 */
#include "HelperProgram.h"

#include "ProgramFolder.h"

namespace brv {

QString HelperProgram::path() const {
    const QMutexLocker lock(&m_lock);
    if (!m_override.isEmpty())
        return m_override;
    return ProgramFolder::path() + QLatin1Char('/') + m_name;
}

void HelperProgram::setPath(const QString& path) {
    const QMutexLocker lock(&m_lock);
    m_override = path;
}

} // namespace brv
