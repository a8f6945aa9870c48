#include "WizardInstance.h"

#include "BusService.h"
#include "FrmMessage.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace brv {

namespace {

constexpr int kRaiseReplyMs = 5000;

} // namespace

WizardInstance::WizardInstance(const QString& title)
    : m_name(BusService::windowName(title)), m_claimed(BusService::publish(m_name, this)) {}

WizardInstance::~WizardInstance() {
    if (m_claimed)
        BusService::unpublish(m_name);
}

bool WizardInstance::taken() const {
    return !m_claimed && BusService::hasOwner(m_name);
}

bool WizardInstance::raiseRunning() const {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, BusService::objectPath(), QStringLiteral("brv.wizard.instance"), QStringLiteral("Raise"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kRaiseReplyMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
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
