#include "InvitationView.h"

#include "TokenImage.h"
#include "WebDocument.h"
#include "WebResources.h"

namespace brv {

InvitationView::InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent)
    : QTextBrowser(parent), m_web(web),
      m_document(new WebDocument([this](const QUrl& url) { return m_web.get(url); }, this)),
      m_styleSheet(styleSheet) {
    setObjectName(QStringLiteral("brInvite"));
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setDocument(m_document);
    connect(&m_web, &WebResources::arrived, this, &InvitationView::render);
}

void InvitationView::setToken(TokenType type, const QString& path) {
    if (type == TokenType::TokenImageURL) {
        m_document->setOwnPicture({});
        m_tokenAddress = path;
        return;
    }
    m_tokenAddress = m_document->setOwnPicture(ReadTokenPicture(path)).toString();
}

void InvitationView::showInvitation(const QString& html) {
    m_html = html;
    render();
}

void InvitationView::render() {
    m_document->setServiceStyleSheet(QString::fromUtf8(m_web.get(m_styleSheet)));
    setHtml(m_document->showable(m_html));
}

} // namespace brv
