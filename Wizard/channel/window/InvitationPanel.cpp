#include "InvitationPanel.h"

#include "ChannelWizard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace brv {

InvitationPanel::InvitationPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelPersonalizeInvitation"), parent),
      m_subject(new QLineEdit(this)), m_view(new QTextBrowser(this)), m_body(new QPlainTextEdit(this)) {
    auto* intro = new QLabel(
        QStringLiteral(
            "Personalize your invitation message by editing the subject line and message body below.  "
            "Click the 'Preview' button to see how the invitation email will look.  Please note: some "
            "mail filters may suppress the invitation email.  In this case, you can forward the cc copy "
            "you receive to the Subscriber and ask them to add '%1' to their safe senders list.")
            .arg(wizard.settings().SenderAddress),
        this);
    intro->setObjectName(QStringLiteral("Label15"));
    intro->setWordWrap(true);
    m_subject->setObjectName(QStringLiteral("TxtSubject"));
    m_view->setObjectName(QStringLiteral("brInvite"));
    m_view->setOpenLinks(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_body->setObjectName(QStringLiteral("TxtInviteBody"));
    auto* previewButton = new QPushButton(QStringLiteral("Preview"), this);
    previewButton->setObjectName(QStringLiteral("CmdPreviewInvite"));
    connect(m_view, &QTextBrowser::anchorClicked, this, &InvitationPanel::anchorClicked);
    connect(previewButton, &QPushButton::clicked, this, &InvitationPanel::preview);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        store();
        render();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("Subject:"), this));
    layout->addWidget(m_subject);
    layout->addWidget(m_view, 3);
    layout->addWidget(new QLabel(QStringLiteral("Message:"), this));
    layout->addWidget(m_body, 1);
    layout->addWidget(previewButton, 0, Qt::AlignLeft);
}

void InvitationPanel::load() {
    m_subject->setText(m_wizard.state().Subject);
    const QSignalBlocker blocker(m_body);
    m_body->setPlainText(
        QString(m_wizard.state().Body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    render();
}

void InvitationPanel::store() {
    m_wizard.state().Subject = m_subject->text();
    m_wizard.state().Body = m_body->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void InvitationPanel::render() {
    m_view->setHtml(m_wizard.InvitationHtml(true));
}

void InvitationPanel::anchorClicked(const QUrl& url) {
    if (url.fragment().compare(InvitationTemplates::ChangeTokenId, Qt::CaseInsensitive) == 0)
        emit changeTokenRequested();
}

void InvitationPanel::preview() {
    store();
    FrmPreview dialog(m_wizard.InvitationHtml(false), this);
    dialog.exec();
}

FrmPreview::FrmPreview(const QString& html, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmPreview"));
    setWindowTitle(QStringLiteral("Preview Invitation"));
    resize(730, 554);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("CmdFinish"));
    ok->setToolTip(QStringLiteral("Close this window and perform the selected action"));
    auto* view = new QTextBrowser(this);
    view->setObjectName(QStringLiteral("brInvite"));
    view->setFrameShape(QFrame::NoFrame);
    view->setOpenLinks(false);
    view->setHtml(html);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ok, 0, Qt::AlignLeft);
    layout->addWidget(view, 1);
}

} // namespace brv
