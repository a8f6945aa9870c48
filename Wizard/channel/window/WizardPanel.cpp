#include "WizardPanel.h"

namespace brv {

WizardPanel::WizardPanel(ChannelWizard& wizard, const QString& name, QWidget* parent)
    : QWidget(parent), m_wizard(wizard) {
    setObjectName(name);
}

} // namespace brv
