#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextDocument>
#include <QUrl>
#include <functional>

namespace brv {

class WebPictureChild;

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
    // A picture from the web is shown at most this many pixels wide and high, and the pictures of one
    // document together may have at most MaxPicturePixels as they came: keeping more would fill the memory.
    // A picture past that shows nothing. Pictures are decoded in the page helper (WebPictureChild), never on
    // this document's thread: each shows nothing until pictureArrived().
    static constexpr int MaxPictureSide = 2000;
    static constexpr qint64 MaxPicturePixels = 32'000'000;

    explicit WebDocument(WebSource web, QObject* parent = nullptr);

    // The page as a view of this document may show it: the page rebuilt of what the layout shows at a
    // bounded cost (see PageRebuilder), or UnshownPageNotice when even that could not be read or laid out at
    // all (see HtmlBudget). The page is read with this document's style sheet and web files, as the view will
    // read it. Only the page helper calls it: what laying out a page costs is known only by trying it.
    QString showable(const QString& html) const;
    // Dresses the pages of this document with the service's style sheet, rebuilt (see StyleRebuilder).
    void setServiceStyleSheet(const QString& css);

    // Shows a picture the program chose itself under an address made afresh for it, in place of the one
    // given before: the address names no file, and only the program can put it into a page. A null picture
    // gives no address.
    QUrl setOwnPicture(const QImage& picture);

signals:
    // A picture from the web was decoded, or found to show nothing: what shows it is to be laid out again.
    void pictureArrived();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage webPicture(const QUrl& name, const QByteArray& bytes);
    void keepPicture(const QUrl& name, const QImage& picture);

    WebSource m_web;
    // Each picture from the web is decoded once, however often the page is read again.
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_decoding;
    WebPictureChild* m_decoder = nullptr;
    // The style rules a page may still add to those of the service's style sheet.
    int m_pageRules;
    QUrl m_ownAddress;
    QImage m_ownPicture;
};

} // namespace brv
