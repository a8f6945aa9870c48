/*
 * Sets QT_XCB_NO_MITSHM to 1 for the object's lifetime unless it was already set, and removes only
 * what it set.
 */
#include "WindowSystemTuning.h"

#include <QByteArray>
#include <QtGlobal>

namespace brv {

namespace {

constexpr char kNoSharedMemory[] = "QT_XCB_NO_MITSHM";

} // namespace

WindowSystemTuning::WindowSystemTuning() {
    // What the user set stays.
    if (qEnvironmentVariableIsSet(kNoSharedMemory))
        return;
    m_set = qputenv(kNoSharedMemory, QByteArrayLiteral("1"));
}

WindowSystemTuning::~WindowSystemTuning() {
    release();
}

void WindowSystemTuning::release() {
    if (m_set)
        qunsetenv(kNoSharedMemory);
    // Cleared so that a second release, such as the one from the destructor, changes nothing.
    m_set = false;
}

} // namespace brv
