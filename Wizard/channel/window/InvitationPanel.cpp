/*
 * Shows the invitation as a rendered page between an editable subject line and an editable body.
 * load copies the wizard's subject and body into the boxes and renders the page; store copies them
 * back. Line ends are shown as LF and stored as CR LF. Typing in the body stores the text at once
 * and renders the page again after a pause. Preview shows the same invitation, with edit false, in
 * a separate dialog. A click on the page's change-image link is passed on as changeTokenRequested.
 */
#include "InvitationPanel.h"

#include "ChannelWizard.h"
#include "FrmPreview.h"
#include "InvitationView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brv {

namespace {

// The page of the invitation, or what is missing for it.
QString pageOrNotice(const QString& html) {
    // Blank or whitespace-only HTML shows the wizard's missing-template notice in italics instead
    // of an empty page.
    return html.trimmed().isEmpty()
               ? QStringLiteral("<p><i>%1</i></p>").arg(ChannelWizard::MissingTemplateNotice)
               : html;
}

} // namespace

// The style sheet address is SiteBase followed by /css/invitation.css, and an empty SiteBase gives
// an empty URL. m_styleSheet is declared before m_view, so it is already built when the view takes
// it.
InvitationPanel::InvitationPanel(ChannelWizard& wizard, WebResources& web, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelPersonalizeInvitation"), parent), m_web(web),
      m_styleSheet(wizard.settings().SiteBase.isEmpty()
                       ? QUrl()
                       : QUrl(wizard.settings().SiteBase + QStringLiteral("/css/invitation.css"))),
      m_subject(new QLineEdit(this)), m_view(new InvitationView(web, m_styleSheet, this)),
      m_body(new QPlainTextEdit(this)), m_typingPause(new QTimer(this)) {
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
    m_body->setObjectName(QStringLiteral("TxtInviteBody"));
    // Tab moves on to the next control, as in the one-line boxes; it is never typed into the text.
    m_body->setTabChangesFocus(true);
    m_body->setPlaceholderText(ChannelWizard::MissingBodyNotice);
    auto* previewButton = new QPushButton(QStringLiteral("Preview"), this);
    previewButton->setObjectName(QStringLiteral("CmdPreviewInvite"));
    connect(m_view, &QTextBrowser::anchorClicked, this, &InvitationPanel::anchorClicked);
    connect(previewButton, &QPushButton::clicked, this, &InvitationPanel::preview);
    // The page is tried again once typing pauses, not for every key: the view keeps what it showed.
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(TypingPauseMs);
    // The timeout rebuilds only the page from the stored body; the representative image is not
    // read again.
    connect(m_typingPause, &QTimer::timeout, this, [this] { showPage(*m_view, true); });
    // Each edit is stored at once, so the wizard's HTML always has it. Restarting the single-shot
    // timer on every key delays the render until the keys stop for TypingPauseMs.
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        store();
        m_typingPause->start();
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
    // Any render still pending from earlier typing is dropped, because the page is rendered below
    // anyway.
    m_typingPause->stop();
    m_subject->setText(m_wizard.state().Subject);
    // Blocking textChanged keeps setPlainText from storing the text straight back and starting the
    // timer.
    const QSignalBlocker blocker(m_body);
    m_body->setPlainText(
        QString(m_wizard.state().Body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // render reads the representative image afresh, so a choice made in the chooser shows up.
    render();
}

void InvitationPanel::store() {
    m_wizard.state().Subject = m_subject->text();
    // Turns each LF back into CR LF, the reverse of load.
    m_wizard.state().Body = m_body->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void InvitationPanel::render() {
    showInvitation(*m_view, true);
}

void InvitationPanel::showInvitation(InvitationView& view, bool edit) {
    const ChannelWizardValues& token = m_wizard.state().Values;
    // The token is set before the page is built, because the page is made with the view's
    // tokenAddress.
    view.setToken(token.TokenType, token.TokenPath);
    showPage(view, edit);
}

void InvitationPanel::showPage(InvitationView& view, bool edit) {
    view.showInvitation(pageOrNotice(m_wizard.InvitationHtml(edit, view.tokenAddress())));
}

void InvitationPanel::anchorClicked(const QUrl& url) {
    // Only a link whose fragment matches the change-image id, in any letter case, is acted on;
    // every other link does nothing.
    if (url.fragment().compare(InvitationTemplates::ChangeTokenId, Qt::CaseInsensitive) == 0)
        emit changeTokenRequested();
}

void InvitationPanel::preview() {
    // The current subject and body are stored so that the preview shows them.
    store();
    FrmPreview dialog(m_web, m_styleSheet, this);
    showInvitation(dialog.view(), false);
    dialog.exec();
}

} // namespace brv
