#pragma once

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace brv::test {

// Soft diagonal colour ramps with a dark disc off centre: any shift or stretch of a thumbnail shows.
inline QImage ThumbnailScene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, width, height);
    ramp.setColorAt(0, QColor(230, 40, 40));
    ramp.setColorAt(0.5, QColor(40, 220, 60));
    ramp.setColorAt(1, QColor(30, 60, 230));
    painter.fillRect(image.rect(), ramp);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    const int r = std::min(width, height) / 4;
    painter.drawEllipse(QPoint(width * 2 / 5, height * 3 / 5), r, r);
    return image;
}

} // namespace brv::test
