#include "InvitationView.h"

#include "TokenImage.h"
#include "WebResources.h"

namespace brv {

InvitationView::InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent)
    : ServicePageView([&web](const QUrl& url) { return web.get(url); }, parent), m_web(web),
      m_styleSheet(styleSheet) {
    setObjectName(QStringLiteral("brInvite"));
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(&m_web, &WebResources::arrived, this, &InvitationView::render);
}

void InvitationView::setToken(TokenType type, const QString& path) {
    if (type == TokenType::TokenImageURL) {
        webDocument().setOwnPicture({});
        m_tokenAddress = path;
        return;
    }
    m_tokenAddress = webDocument().setOwnPicture(ReadTokenPicture(path)).toString();
}

void InvitationView::showInvitation(const QString& html) {
    m_html = html;
    render();
}

void InvitationView::render() {
    showPage(m_html, QString::fromUtf8(m_web.get(m_styleSheet)));
}

} // namespace brv
