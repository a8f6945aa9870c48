#pragma once

#include "WizardPanel.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace brv {

class DescribeChannelPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit DescribeChannelPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    // The title box, its text selected, so that a title typed at once replaces the one offered.
    void enter() override;

private:
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QCheckBox* m_turbo;
};

} // namespace brv
