/*
 * Sets up the base of every wizard page and its Enter handling. takeEnter maps a control to an
 * action and watches that control's events. The filter runs the action on a Return or keypad Enter
 * press, and the action's result decides whether the key is consumed.
 */
#include "WizardPanel.h"

#include <QKeyEvent>

namespace brv {

WizardPanel::WizardPanel(ChannelWizard& wizard, const QString& name, QWidget* parent)
    : QWidget(parent), m_wizard(wizard) {
    setObjectName(name);
}

void WizardPanel::takeEnter(QWidget* control, std::function<bool()> action) {
    m_enterActions.insert(control, std::move(action));
    control->installEventFilter(this);
}

bool WizardPanel::isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool WizardPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only the press is tested, so a release of Enter and every other event pass on to the base
    // filter.
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        const auto action = m_enterActions.constFind(watched);
        if (action != m_enterActions.cend())
            return (*action)();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brv
