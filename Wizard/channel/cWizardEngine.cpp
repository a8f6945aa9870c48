/*
 * Keeps a wizard's panels, the 1-based number of the current one and the button states the window
 * mirrors. StartWizard resets the buttons and the stack to StartPanelNumber. Next and GotoPanel
 * push each target onto the stack, while Previous moves one number lower and leaves the stack as
 * it is. Each move asks its Before handler first, which may cancel it or change the target, then
 * emits stateChanged and calls its After handler.
 */
#include "cWizardEngine.h"

namespace brv {

cWizardEngine::cWizardEngine(QObject* parent) : QObject(parent) {}

void cWizardEngine::AddPanel(const Panel& panel, qint32 nKey) {
    m_panels.append(panel);
    // PanelKeys stays in step with m_panels, so panel number n has the key at position n.
    PanelKeys.Panels.append(nKey);
}

QString cWizardEngine::Caption() const {
    return isPanel(m_current) ? PanelAt(m_current).Tag : QString();
}

void cWizardEngine::StartWizard() {
    m_buttons.Cancel = true;
    m_buttons.Finish = FinishEnabledOnAllPanels;
    m_buttons.Next = !FirstNextDisabled;
    m_buttons.Previous = false;
    m_stack = {StartPanelNumber};
    m_current = StartPanelNumber;
    emit stateChanged();
    if (AfterNext && isPanel(m_current))
        AfterNext(m_current, PanelAt(m_current).Name);
}

void cWizardEngine::Next() {
    GotoPanel(m_current + 1);
}

// A target outside the panels stops the move, as a cancel would: there is nothing to show there.
void cWizardEngine::GotoPanel(qint32 nPanel) {
    bool cancel = false;
    qint32 target = nPanel;
    if (BeforeNext)
        BeforeNext(m_current, isPanel(m_current) ? PanelAt(m_current).Name : QString(), cancel, target);
    if (cancel || !isPanel(target))
        return;
    m_stack.append(target);
    m_current = target;
    m_buttons.Previous = true;
    // Reaching the last panel, e.g. panel 4 of 4, turns Finish on and Next off.
    if (m_current == PanelCount()) {
        m_buttons.Finish = true;
        m_buttons.Next = false;
    }
    emit stateChanged();
    if (AfterNext)
        AfterNext(m_current, PanelAt(m_current).Name);
}

void cWizardEngine::Previous() {
    bool cancel = false;
    qint32 target = m_current - 1;
    if (BeforePrevious)
        BeforePrevious(m_current, isPanel(m_current) ? PanelAt(m_current).Name : QString(), cancel, target);
    if (cancel || !isPanel(target))
        return;
    m_current = target;
    m_buttons.Next = true;
    // Finish returns to its starting setting, which may be off on panels before the last.
    m_buttons.Finish = FinishEnabledOnAllPanels;
    // On panel 1 there is nothing earlier, so Previous is turned off.
    if (m_current == 1)
        m_buttons.Previous = false;
    emit stateChanged();
    if (AfterPrevious)
        AfterPrevious(m_current, PanelAt(m_current).Name);
}

} // namespace brv
