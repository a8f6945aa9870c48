/*
 * The wizard's first page: a read-only welcome message and a check box to skip it at start-up.
 */
#pragma once

#include "WizardPanel.h"

class QCheckBox;
class QPlainTextEdit;

namespace brv {

class WelcomePanel : public WizardPanel {
    Q_OBJECT
public:
    explicit WelcomePanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;

private:
    QPlainTextEdit* m_text;
    QCheckBox* m_dontShow;
};

} // namespace brv
