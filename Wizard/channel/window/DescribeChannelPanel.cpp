/*
 * Shows a wizard panel for a channel's title, description and a hidden turbo flag. load copies the
 * wizard's state into the boxes, and store writes them back. The description box works with "\n"
 * line ends while the state holds "\r\n". load converts to "\n" before comparing and filling the
 * box, and store converts back with toCrLf.
 */
#include "DescribeChannelPanel.h"

#include "ChannelWizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brv {

namespace {

// Existing pairs are collapsed first so they are not doubled: "a\r\nb\nc" becomes "a\nb\nc", then
// "a\r\nb\r\nc".
QString toCrLf(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

DescribeChannelPanel::DescribeChannelPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelDescribeChannel"), parent), m_title(new QLineEdit(this)),
      m_description(new QPlainTextEdit(this)), m_turbo(new QCheckBox(QStringLiteral("Turbo Channel"), this)) {
    m_title->setObjectName(QStringLiteral("TxtChanTitle"));
    m_description->setObjectName(QStringLiteral("TxtChanDescription"));
    // Tab moves on to the next control, as in the one-line boxes; it is never typed into the text.
    m_description->setTabChangesFocus(true);
    m_turbo->setObjectName(QStringLiteral("ChkIsTurbo"));
    // Hidden, yet still loaded and stored, so the Turbo value passes through the panel unchanged.
    m_turbo->hide();
    auto* intro =
        new QLabel(QStringLiteral("Enter or edit the display details for this Channel. The title and "
                                  "description give your subscribers some information about what the "
                                  "Channel contains."),
                   this);
    intro->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("Enter a title for this Channel:"), this));
    layout->addWidget(m_title);
    layout->addWidget(new QLabel(QStringLiteral("Enter a description for this Channel:"), this));
    layout->addWidget(m_description);
    layout->addWidget(m_turbo);
}

void DescribeChannelPanel::load() {
    const ChannelState& state = m_wizard.state();
    // A text shown already stays as it is, with its cursor and selection.
    if (m_title->text() != state.Title)
        m_title->setText(state.Title);
    // The stored "\r\n" form is reduced to "\n" so that it compares equal to what the box already
    // shows.
    const QString description =
        QString(state.Description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_description->toPlainText() != description)
        m_description->setPlainText(description);
    m_turbo->setChecked(state.Turbo);
}

void DescribeChannelPanel::enter() {
    m_title->setFocus(Qt::TabFocusReason);
    m_title->selectAll();
}

void DescribeChannelPanel::store() {
    ChannelState& state = m_wizard.state();
    state.Title = m_title->text();
    // The state always gets "\r\n" line ends, whatever the box held.
    state.Description = toCrLf(m_description->toPlainText());
    state.Turbo = m_turbo->isChecked();
}

} // namespace brv
