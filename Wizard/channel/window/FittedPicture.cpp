/*
 * Fits a picture into the label's contents area: it keeps a copy of the image and rebuilds the
 * shown pixmap on every new image and every resize.
 */
#include "FittedPicture.h"

namespace brv {

FittedPicture::FittedPicture(const QString& name, const QSize& minimum, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(minimum);
    // Ignored means the pixmap's size never holds the layout open, so the label can shrink below
    // it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void FittedPicture::setImage(const QImage& image) {
    m_image = image;
    fit();
}

void FittedPicture::clearImage() {
    // With m_image emptied, later resizes show nothing.
    m_image = QImage();
    clear();
}

void FittedPicture::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedPicture::fit() {
    if (m_image.isNull())
        return;
    const QSize room = contentsRect().size();
    // An image of 400x300 in a room of 200x200 is larger and becomes 200x150; one of 100x80 is
    // shown as it is.
    const bool larger = m_image.width() > room.width() || m_image.height() > room.height();
    setPixmap(QPixmap::fromImage(larger ? m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                        : m_image));
}

} // namespace brv
