/*
 * Builds a fixed-size dialog that shows an invitation read-only: an OK button above an
 * InvitationView. The caller fills the view through view() and then runs the dialog; OK only
 * accepts it.
 */
#include "FrmPreview.h"

#include "InvitationView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace brv {

FrmPreview::FrmPreview(WebResources& web, const QUrl& styleSheet, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmPreview"));
    setWindowTitle(QStringLiteral("Preview Invitation"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    resize(730, 554);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("CmdFinish"));
    ok->setToolTip(QStringLiteral("Close this window and perform the selected action"));
    m_view = new InvitationView(web, styleSheet, this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ok, 0, Qt::AlignLeft);
    // The view's stretch of 1 gives it all the height the button leaves.
    layout->addWidget(m_view, 1);
}

} // namespace brv
