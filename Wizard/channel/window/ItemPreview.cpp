/*
 * Shows one media item either as a fitted picture or as an open button. showFile chooses by the
 * file's extension, and showWebItem always shows the button, with a page address. Each show starts
 * from clear, so at most one of m_path and m_page is set. open prefers the page, then the file,
 * and hands the file to a replaceable process-wide opener or to the desktop.
 */
#include "ItemPreview.h"

#include "FittedPicture.h"
#include "Standard_Functions.h"
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brv {

namespace {

// One opener is shared by every ItemPreview; it is empty by default, so files go to the desktop.
ItemPreview::FileOpener& fileOpener() {
    static ItemPreview::FileOpener opener;
    return opener;
}

// The extension is trimmed and upper-cased before the lookup, so "photo.Jpg" counts as a picture.
bool isPictureKind(const QString& path) {
    static const QStringList kinds = {"JPG", "JPEG", "TIF", "PNG", "BMP", "GIF", "ICO", "CUR", "WMF"};
    return kinds.contains(GetExtension(path).trimmed().toUpper());
}

} // namespace

ItemPreview::ItemPreview(const QString& pictureName, const QString& buttonName, QWidget* parent)
    : QWidget(parent), m_picture(new FittedPicture(pictureName, QSize(200, 200), this)),
      m_open(new QPushButton(QStringLiteral("Preview Item"), this)) {
    m_open->setObjectName(buttonName);
    connect(m_open, &QPushButton::clicked, this, &ItemPreview::open);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_open, 0, Qt::AlignLeft);
    clear();
}

void ItemPreview::setFileOpener(FileOpener opener) {
    fileOpener() = std::move(opener);
}

void ItemPreview::clear() {
    m_picture->clearImage();
    m_picture->hide();
    m_open->hide();
    m_path.clear();
    m_page.clear();
}

void ItemPreview::showFile(const QString& path) {
    clear();
    const QFileInfo info(path);
    // An empty path, a missing file, a directory or a zero-byte file leaves both the picture and
    // the button hidden.
    if (path.isEmpty() || !info.isFile() || info.size() < 1)
        return;
    m_path = path;
    // Any other kind shows only the button, which opens the file.
    if (!isPictureKind(path)) {
        m_open->show();
        return;
    }
    // A picture that cannot be read leaves the area empty.
    QImageReader reader(path);
    // Auto-transform applies the orientation stored in the image's metadata, so rotated photos
    // show upright.
    reader.setAutoTransform(true);
    m_picture->setImage(reader.read());
    m_picture->show();
}

void ItemPreview::showWebItem(const QString& pageAddress) {
    clear();
    m_page = pageAddress;
    m_open->show();
}

bool ItemPreview::pictureShown() const {
    return !m_picture->isHidden();
}

bool ItemPreview::buttonShown() const {
    return !m_open->isHidden();
}

void ItemPreview::open() {
    if (!m_page.isEmpty()) {
        UrlOpener::open(QUrl(m_page));
        return;
    }
    if (m_path.isEmpty())
        return;
    if (fileOpener())
        fileOpener()(m_path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_path));
}

} // namespace brv
