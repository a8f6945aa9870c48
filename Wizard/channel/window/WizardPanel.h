#pragma once

#include <QHash>
#include <QWidget>
#include <functional>

class QKeyEvent;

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
    // Gives the keyboard to the panel's first control as the wizard moves to the panel; by default it stays
    // where it was.
    virtual void enter() {}

protected:
    // Enter in the control runs the control's own action, which tells whether it took the key; a key it
    // leaves, and Enter everywhere else on the panel, reaches the window, whose default button moves on.
    void takeEnter(QWidget* control, std::function<bool()> action);
    bool eventFilter(QObject* watched, QEvent* event) override;
    static bool isEnter(const QKeyEvent* key);

    ChannelWizard& m_wizard;

private:
    QHash<QObject*, std::function<bool()>> m_enterActions;
};

} // namespace brv
