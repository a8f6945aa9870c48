#include "ItemPreview.h"

#include "Standard_Functions.h"
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brv {

namespace {

ItemPreview::FileOpener& fileOpener() {
    static ItemPreview::FileOpener opener;
    return opener;
}

bool isPictureKind(const QString& path) {
    static const QStringList kinds = {"JPG", "JPEG", "TIF", "PNG", "BMP", "GIF", "ICO", "CUR", "WMF"};
    return kinds.contains(GetExtension(path).trimmed().toUpper());
}

} // namespace

ItemPreview::ItemPreview(const QString& pictureName, const QString& buttonName, QWidget* parent)
    : QWidget(parent), m_picture(new QLabel(this)),
      m_open(new QPushButton(QStringLiteral("Preview Item"), this)) {
    m_picture->setObjectName(pictureName);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(200, 200);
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
    m_picture->clear();
    m_picture->hide();
    m_open->hide();
    m_path.clear();
    m_page.clear();
}

void ItemPreview::showFile(const QString& path) {
    clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() < 1)
        return;
    m_path = path;
    if (!isPictureKind(path)) {
        m_open->show();
        return;
    }
    // A picture that cannot be read leaves the area empty.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull())
        m_picture->setPixmap(
            QPixmap::fromImage(image.scaled(m_picture->minimumSize().expandedTo(QSize(360, 360)),
                                            Qt::KeepAspectRatio, Qt::SmoothTransformation)));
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
