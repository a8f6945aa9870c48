/*
 * Publishes this object under the window's bus name at construction and unpublishes it on
 * destruction only if publishing succeeded. A second start reaches ShowWindow through showRunning.
 */
#include "TrayInstance.h"

#include "BusService.h"

namespace brv {

namespace {

constexpr int kShowReplyMs = 5000;

} // namespace

TrayInstance::TrayInstance(const QString& title)
    : m_name(BusService::windowName(title)), m_owned(BusService::publish(m_name, this)) {}

TrayInstance::~TrayInstance() {
    if (m_owned)
        BusService::unpublish(m_name);
}

bool TrayInstance::showRunning() const {
    return BusService::askOwner(m_name, QStringLiteral("brv.tray.instance"), QStringLiteral("ShowWindow"),
                                kShowReplyMs);
}

bool TrayInstance::ShowWindow() {
    // Returns false while no show callback is set.
    return m_show && m_show();
}

} // namespace brv
