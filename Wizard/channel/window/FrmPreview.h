#pragma once

#include <QDialog>
#include <QUrl>

namespace brv {

class InvitationView;
class WebResources;

// The read-only preview of the invitation.
class FrmPreview : public QDialog {
    Q_OBJECT
public:
    FrmPreview(WebResources& web, const QUrl& styleSheet, QWidget* parent = nullptr);

    InvitationView& view() { return *m_view; }

private:
    InvitationView* m_view = nullptr;
};

} // namespace brv
