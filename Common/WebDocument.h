#pragma once

#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <functional>

namespace brv {

// A document for HTML and style sheets that came from the service. What they name (pictures, style sheets,
// pages) is shown only as it came from the web, over http or https through WebFetch; local paths, file:
// addresses, devices, FIFOs and relative names load nothing, so a page cannot make the window read the
// computer's files. The one exception is the program's own picture, handed over as a picture, never as a
// file.
class WebDocument : public QTextDocument {
    Q_OBJECT
public:
    // The file of a web address once it has arrived; empty until then, or without it.
    using WebSource = std::function<QByteArray(const QUrl&)>;

    // Shown in place of a page the window cannot afford to lay out.
    static const QString UnshownPageNotice;

    explicit WebDocument(WebSource web, QObject* parent = nullptr);

    // The page as a view of this document may show it: the page itself, or UnshownPageNotice when laying it
    // out would hold up or crash the window (see HtmlBudget). The page is read with this document's style
    // sheet and web files, as the view will read it.
    QString showable(const QString& html) const;

    // Shows a picture the program chose itself under an address made afresh for it, in place of the one
    // given before: the address names no file, and only the program can put it into a page. A null picture
    // gives no address.
    QUrl setOwnPicture(const QImage& picture);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    WebSource m_web;
    QUrl m_ownAddress;
    QImage m_ownPicture;
};

} // namespace brv
