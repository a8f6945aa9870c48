#include "WebDocument.h"

#include "HtmlBudget.h"
#include "PageRebuilder.h"
#include "StyleRebuilder.h"
#include "WebFetch.h"
#include "WebPictureChild.h"

#include <QUuid>

namespace brv {

namespace {

// The text layout reads a picture's file itself when the document gives it no image: every picture asked
// for gets one, invisible when there is nothing to show.
QImage noPicture() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

const QString WebDocument::UnshownPageNotice =
    QStringLiteral("<p><i>This page is too large or nested too deeply to be shown.</i></p>");

WebDocument::WebDocument(WebSource web, QObject* parent)
    : QTextDocument(parent), m_web(std::move(web)), m_pageRules(StyleRebuilder::MaxRules) {}

QString WebDocument::showable(const QString& html) const {
    const std::optional<QString> rebuilt = PageRebuilder::Rebuild(html, m_pageRules);
    if (!rebuilt || !HtmlBudget::Readable(*rebuilt))
        return UnshownPageNotice;
    // Read apart from any view: a document nothing shows is not laid out.
    WebDocument trial(m_web);
    trial.setDefaultStyleSheet(defaultStyleSheet());
    trial.setHtml(*rebuilt);
    return HtmlBudget::Affordable(trial) ? *rebuilt : UnshownPageNotice;
}

void WebDocument::setServiceStyleSheet(const QString& css) {
    int rules = StyleRebuilder::MaxRules;
    setDefaultStyleSheet(StyleRebuilder::StyleSheet(css, rules));
    m_pageRules = rules;
}

QUrl WebDocument::setOwnPicture(const QImage& picture) {
    m_ownPicture = picture;
    m_ownAddress = picture.isNull() ? QUrl()
                                    : QUrl(PageRebuilder::OwnPictureScheme + u':' +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces));
    return m_ownAddress;
}

QImage WebDocument::webPicture(const QUrl& name, const QByteArray& bytes) {
    if (const auto known = m_pictures.constFind(name); known != m_pictures.cend())
        return *known;
    // Not yet arrived: asked for again once it has.
    if (bytes.isEmpty() || m_decoding.contains(name))
        return noPicture();
    if (!m_decoder) {
        m_decoder = new WebPictureChild(MaxPicturePixels, this);
        connect(m_decoder, &WebPictureChild::decoded, this, &WebDocument::keepPicture);
    }
    m_decoding.insert(name);
    m_decoder->decode(name, bytes);
    return noPicture();
}

void WebDocument::keepPicture(const QUrl& name, const QImage& picture) {
    m_decoding.remove(name);
    m_pictures.insert(name, picture.isNull() ? noPicture() : picture);
    emit pictureArrived();
}

QVariant WebDocument::loadResource(int type, const QUrl& name) {
    if (type == ImageResource && !m_ownAddress.isEmpty() && name == m_ownAddress)
        return m_ownPicture;
    // Never the base class: it reads local files for every other kind of address.
    const QByteArray bytes = WebFetch::IsWebAddress(name) && m_web ? m_web(name) : QByteArray();
    switch (type) {
    case ImageResource:
        return webPicture(name, bytes);
    case HtmlResource:
    case StyleSheetResource:
        return QString::fromUtf8(bytes);
    default:
        return bytes;
    }
}

} // namespace brv
