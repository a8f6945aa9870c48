#pragma once

#include "PageRebuilder.h"

#include <QTextDocument>
#include <QUrl>
#include <optional>

namespace brv {

class PagePictures;

// A document for HTML and style sheets that came from the service. What they name shows only as the page's
// pictures give it (see PagePictures): nothing is loaded from a local path, a file: address, a device or a
// relative name, so a page cannot make the window read the computer's files.
class WebDocument : public QTextDocument {
    Q_OBJECT
public:
    // Shown in place of a page the window cannot afford to lay out.
    static const QString UnshownPageNotice;
    // A picture from the web is shown at most this many pixels wide and high and is read only with at most
    // MaxPicturePixels of its own: reading more would take the helper's time and memory for little. The
    // pictures of one page together are kept at most at MaxPicturePixels. A picture past that shows nothing.
    static constexpr int MaxPictureSide = PageRebuilder::MaxPictureSide;
    static constexpr qint64 MaxPicturePixels = 32'000'000;

    explicit WebDocument(QObject* parent = nullptr);

    // The page rebuilt of what the layout shows at a bounded cost (see PageRebuilder), its pictures' places
    // made with the sizes known, those the page gives no size in pixels at most `widest` wide (0: no
    // bound), when it can be read and laid out at all (see HtmlBudget); nothing otherwise.
    // The page is read with this document's style sheet, as the view will read it. Only the page helper
    // calls it: what laying out a page costs is known only by trying it.
    std::optional<PageRebuilder::Page>
    showable(const QString& html, const PageRebuilder::PictureSizes& sizes = {}, int widest = 0) const;
    // Dresses the pages of this document with the service's style sheet, rebuilt (see StyleRebuilder).
    void setServiceStyleSheet(const QString& css);
    // Where the document finds the pictures its page shows; without them it shows none.
    void setPictures(const PagePictures* pictures) { m_pictures = pictures; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const PagePictures* m_pictures = nullptr;
    // The style rules a page may still add to those of the service's style sheet.
    int m_pageRules;
};

} // namespace brv
