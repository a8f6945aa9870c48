#pragma once

#include <QWidget>

namespace brv {

class ChannelWizard;

// One page of the channel wizard window: shows the wizard's state and hands the user's edits back.
class WizardPanel : public QWidget {
    Q_OBJECT
public:
    WizardPanel(ChannelWizard& wizard, const QString& name, QWidget* parent = nullptr);

    // Shows the wizard's current state.
    virtual void load() = 0;
    // Hands the user's edits to the wizard.
    virtual void store() {}

protected:
    ChannelWizard& m_wizard;
};

} // namespace brv
