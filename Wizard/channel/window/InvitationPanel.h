#pragma once

#include "WizardPanel.h"

#include <QUrl>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace brv {

class InvitationView;
class WebResources;

// The invitation as the service will send it, with its subject and body edited here.
class InvitationPanel : public WizardPanel {
    Q_OBJECT
public:
    InvitationPanel(ChannelWizard& wizard, WebResources& web, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    // Renders the invitation again with the body being edited and the representative image as it is now.
    void render();

signals:
    // The change-image link of the invitation was clicked.
    void changeTokenRequested();

private:
    // How long typing in the body pauses before the invitation is shown with it.
    static constexpr int TypingPauseMs = 400;

    void anchorClicked(const QUrl& url);
    void preview();
    // The invitation in the view, the representative image read afresh.
    void showInvitation(InvitationView& view, bool edit);
    // The invitation in the view with the representative image it already has.
    void showPage(InvitationView& view, bool edit);

    WebResources& m_web;
    // The service's style sheet of invitations; none without a site.
    QUrl m_styleSheet;
    QLineEdit* m_subject;
    InvitationView* m_view;
    QPlainTextEdit* m_body;
    QTimer* m_typingPause;
};

} // namespace brv
