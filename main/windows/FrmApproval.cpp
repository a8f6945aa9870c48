/*
 * Builds the window that waits for the parent's approval and wires its two actions. The link opens
 * the service's approval page for this client and then turns purple; the cancel button rejects the
 * dialog. done sets DialogCancelled on every way the dialog closes, and it emits cancelled only
 * for a rejection, after the base class has closed the dialog.
 */
#include "FrmApproval.h"

#include "DialogLook.h"
#include "ServicePages.h"
#include "TrayContext.h"

#include <QLabel>
#include <QPushButton>

namespace brv {

FrmApproval::FrmApproval(TrayContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("FrmApproval"));
    // 9570 by 2115 twips is 638 by 141 pixels, which FitAndCenter may still enlarge.
    ApplyDialogLook(*this, QStringLiteral("Checking for Parental Verification"), 9570, 2115);
    const NoticeParts parts = BuildNotice(
        *this,
        QStringLiteral(
            "Please stand by while the Brisvane Transmitter checks to see if your parents have approved "
            "your use of Brisvane. Once they have given their approval, your Transmitter will begin to "
            "work."),
        QStringLiteral("Parents, "), QStringLiteral("click here"),
        QStringLiteral("to indicate your approval of your child's use of Brisvane."),
        QStringLiteral("&Cancel"), QStringLiteral("CmdCancel"));
    QLabel* link = parts.link;
    QPushButton* cancelButton = parts.button;

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(link, &QLabel::linkActivated, this, [this, link] {
        ServicePages::OpenUrl(m_context.Settings.WebBase + QStringLiteral("/brv/approval.asp?id=") +
                              m_context.Identity.ClientGUID);
        MarkLinkVisited(*link);
    });
    FitAndCenter(*this);
}

void FrmApproval::done(int result) {
    // This is set before the base class closes the dialog, so it is already true when finished or
    // rejected fire.
    m_context.DialogCancelled = true;
    QDialog::done(result);
    if (result == QDialog::Rejected)
        Q_EMIT cancelled();
}

} // namespace brv
