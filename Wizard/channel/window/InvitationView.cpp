#include "InvitationView.h"

#include "WebFetch.h"
#include "WebResources.h"

#include <QImage>

namespace brv {

InvitationView::InvitationView(WebResources& web, const QUrl& styleSheet, QWidget* parent)
    : QTextBrowser(parent), m_web(web), m_styleSheet(styleSheet) {
    setObjectName(QStringLiteral("brInvite"));
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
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

QVariant InvitationView::loadResource(int type, const QUrl& name) {
    if (!WebFetch::IsWebAddress(name))
        return QTextBrowser::loadResource(type, name);
    const QByteArray bytes = m_web.get(name);
    if (bytes.isEmpty())
        return {};
    if (type == QTextDocument::ImageResource)
        return QImage::fromData(bytes);
    return QString::fromUtf8(bytes);
}

} // namespace brv
