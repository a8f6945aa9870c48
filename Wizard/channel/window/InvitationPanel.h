#pragma once

#include "WizardPanel.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QUrl;

namespace brv {

// The invitation as the service will send it, with its subject and body edited here.
class InvitationPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit InvitationPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    // Renders the invitation again with the body being edited.
    void render();

signals:
    // The change-image link of the invitation was clicked.
    void changeTokenRequested();

private:
    void anchorClicked(const QUrl& url);
    void preview();

    QLineEdit* m_subject;
    QTextBrowser* m_view;
    QPlainTextEdit* m_body;
};

// The read-only preview of the invitation.
class FrmPreview : public QDialog {
    Q_OBJECT
public:
    FrmPreview(const QString& html, QWidget* parent = nullptr);
};

} // namespace brv
