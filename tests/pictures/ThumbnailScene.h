#pragma once

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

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

// How far the colour channels of two pictures of one size lie apart: the largest gap and the mean one.
struct Difference {
    int Largest = 0;
    double Mean = 0;
};

inline Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int channel : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))}) {
                d.Largest = std::max(d.Largest, channel);
                sum += channel;
            }
        }
    d.Mean = sum / (3.0 * a.width() * a.height());
    return d;
}

} // namespace brv::test
