/*
 * Renders invitation HTML with the service's style sheet, fetched through WebResources. setToken
 * gives the page its representative image, either as a web address or as a picture added to the
 * page's pictures. showInvitation keeps the HTML, so render can run again once the style sheet
 * arrives.
 */
#include "InvitationView.h"

#include "TokenImage.h"
#include "WebResources.h"
#include "pages/PagePictures.h"

namespace brv {

InvitationView::InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent)
    : ServicePageView(&web, parent), m_web(web), m_styleSheet(styleSheet) {
    setObjectName(QStringLiteral("brInvite"));
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The page is tried again with the style sheet once it has come; its pictures only paint.
    connect(&m_web, &WebFiles::arrived, this, [this](const QUrl& url) {
        // The style sheet's arrival re-renders the page only after some HTML has been shown.
        if (url == m_styleSheet && !m_html.isNull())
            render();
    });
}

void InvitationView::setToken(TokenType type, const QString& path) {
    // A web image clears any picture of the view's own and uses its address as it is.
    if (type == TokenType::TokenImageURL) {
        pictures().setOwnPicture({});
        m_tokenAddress = path;
        return;
    }
    m_tokenAddress = pictures().setOwnPicture(ReadTokenPicture(path)).toString();
}

void InvitationView::showInvitation(const QString& html) {
    m_html = html;
    render();
}

void InvitationView::render() {
    showPage(m_html, QString::fromUtf8(m_web.get(m_styleSheet)));
}

} // namespace brv
