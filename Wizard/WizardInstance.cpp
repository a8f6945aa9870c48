/*
 * Claims a mode's bus name at construction by publishing this object under it, and gives the name
 * back at destruction only if the claim succeeded. A process that lost the claim can ask the
 * name's owner to call its Raise slot, which brings the wait window forward.
 */
#include "WizardInstance.h"

#include "BusService.h"
#include "FrmMessage.h"

namespace brv {

namespace {

// How long, in milliseconds, to wait for the running wizard's answer to Raise.
constexpr int kRaiseReplyMs = 5000;

} // namespace

// m_name is declared before m_claimed, so it is already set when publish runs.
WizardInstance::WizardInstance(const QString& title)
    : m_name(BusService::windowName(title)), m_claimed(BusService::publish(m_name, this)) {}

WizardInstance::~WizardInstance() {
    if (m_claimed)
        BusService::unpublish(m_name);
}

bool WizardInstance::taken() const {
    // A name that is unclaimed but has no owner, as happens without a session bus, counts as free.
    return !m_claimed && BusService::hasOwner(m_name);
}

bool WizardInstance::raiseRunning() const {
    return BusService::askOwner(m_name, QStringLiteral("brv.wizard.instance"), QStringLiteral("Raise"),
                                kRaiseReplyMs);
}

bool WizardInstance::Raise() {
    FrmMessage* wait = CurrentWaitMessage();
    if (!wait || !wait->isVisible())
        return false;
    wait->raise();
    wait->activateWindow();
    return true;
}

} // namespace brv
