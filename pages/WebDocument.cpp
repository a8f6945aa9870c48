#include "WebDocument.h"

#include "HtmlBudget.h"
#include "PagePictures.h"
#include "StyleRebuilder.h"

#include <QImage>

namespace brv {

const QString WebDocument::UnshownPageNotice =
    QStringLiteral("<p><i>This page is too large or nested too deeply to be shown.</i></p>");

WebDocument::WebDocument(QObject* parent) : QTextDocument(parent), m_pageRules(StyleRebuilder::MaxRules) {}

std::optional<PageRebuilder::Page>
WebDocument::showable(const QString& html, const PageRebuilder::PictureSizes& sizes, int widest) const {
    std::optional<PageRebuilder::Page> rebuilt = PageRebuilder::Rebuild(html, m_pageRules, sizes, widest);
    if (!rebuilt || !HtmlBudget::Readable(rebuilt->html))
        return std::nullopt;
    // Read apart from any view: a document nothing shows is not laid out.
    WebDocument trial;
    trial.setDefaultStyleSheet(defaultStyleSheet());
    trial.setHtml(rebuilt->html);
    return HtmlBudget::Affordable(trial) ? rebuilt : std::nullopt;
}

void WebDocument::setServiceStyleSheet(const QString& css) {
    int rules = StyleRebuilder::MaxRules;
    setDefaultStyleSheet(StyleRebuilder::StyleSheet(css, rules));
    m_pageRules = rules;
}

QVariant WebDocument::loadResource(int type, const QUrl& name) {
    // Never the base class: it reads local files for every other kind of address. A picture not there gets
    // an invisible one, or the layout would look for its file itself.
    if (type != ImageResource)
        return {};
    if (m_pictures) {
        if (const QPixmap picture = m_pictures->picture(name); !picture.isNull())
            return picture;
    }
    QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    return nothing;
}

} // namespace brv
