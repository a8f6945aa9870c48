/*
 * The no-connection window's contents: a notice, a link to the service's connection help page and
 * an OK button, all built by the shared notice helper, then fitted and centred. OK accepts the
 * window; the link opens the page and marks itself visited while the window stays open.
 */
#include "FrmWarning.h"

#include "DialogLook.h"
#include "ServicePages.h"
#include "TrayContext.h"

#include <QLabel>
#include <QPushButton>

namespace brv {

FrmWarning::FrmWarning(TrayContext& context, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmWarning"));
    ApplyDialogLook(*this, QStringLiteral("No Internet Connection Found"), 9570, 2115);
    const NoticeParts parts = BuildNotice(
        *this,
        QStringLiteral(
            "The Brisvane Transmitter could not connect to the Internet. Please check your internet "
            "connection and try starting the Transmitter again.  If you are certain that you are "
            "online, check your personal firewall settings to be sure that the Transmitter is not "
            "being blocked."),
        QStringLiteral("For more information about connection issues,"), QStringLiteral("click here."), {},
        QStringLiteral("&OK"), QStringLiteral("CmdOK"));
    QLabel* link = parts.link;
    QPushButton* ok = parts.button;

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The address is built once, from the settings the context holds when the window is made; the
    // lambda keeps its own copy of it.
    const QString page = context.Settings.WebBase + QStringLiteral("/connection.asp");
    connect(link, &QLabel::linkActivated, this, [page, link] {
        ServicePages::OpenUrl(page);
        MarkLinkVisited(*link);
    });
    FitAndCenter(*this);
}

} // namespace brv
