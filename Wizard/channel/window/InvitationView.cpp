#include "InvitationView.h"

#include "WebDocument.h"
#include "WebResources.h"

namespace brv {

InvitationView::InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent)
    : QTextBrowser(parent), m_web(web), m_styleSheet(styleSheet) {
    setObjectName(QStringLiteral("brInvite"));
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setDocument(new WebDocument([this](const QUrl& url) { return m_web.get(url); }, this));
    connect(&m_web, &WebResources::arrived, this, &InvitationView::render);
}

void InvitationView::showInvitation(const QString& html) {
    m_html = html;
    render();
}

void InvitationView::render() {
    document()->setDefaultStyleSheet(QString::fromUtf8(m_web.get(m_styleSheet)));
    setHtml(m_html);
}

} // namespace brv
