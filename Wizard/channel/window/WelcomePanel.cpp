/*
 * Shows the wizard's welcome text read-only, above a check box whose clicks go straight to the
 * wizard's SetDontShow. load refills the text from WelcomeText each time the panel is shown,
 * turning each "\r\n" pair into a single newline.
 */
#include "WelcomePanel.h"

#include "ChannelWizard.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brv {

WelcomePanel::WelcomePanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelWelcome"), parent), m_text(new QPlainTextEdit(this)),
      m_dontShow(
          new QCheckBox(QStringLiteral("Do not show this welcome screen when I start the Wizard"), this)) {
    m_text->setObjectName(QStringLiteral("TxtWelcomeMsg"));
    m_text->setReadOnly(true);
    QFont font = m_text->font();
    font.setPointSizeF(9.75);
    m_text->setFont(font);
    m_dontShow->setObjectName(QStringLiteral("ChkDontShow"));
    // The choice reaches the wizard at each click, not in store, which this panel leaves as the
    // base's empty one.
    connect(m_dontShow, &QCheckBox::clicked, this, [this](bool checked) { m_wizard.SetDontShow(checked); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_dontShow);
}

void WelcomePanel::load() {
    m_text->setPlainText(m_wizard.WelcomeText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace brv
