/*
 * Draws the program's pictures at run time rather than loading files. An antenna is drawn on a
 * 32-unit grid scaled to the pixmap's size, with zero or more arcs above its tip; TrayPicture
 * chooses the wave count and colour by picture number, and AntennaFrame cycles the wave count for
 * animation. ActivityLight draws a bordered round light.
 */
#include "TrayPictures.h"

#include <QPainter>

namespace brv {

namespace {

QPixmap antenna(int waves, const QColor& waveColor, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // One unit is 1 pixel at size 32 and 2 pixels at size 64.
    const qreal unit = size / 32.0;
    painter.setPen(QPen(QColor(60, 70, 110), 2.5 * unit));
    painter.drawLine(QPointF(16 * unit, 14 * unit), QPointF(10 * unit, 30 * unit));
    painter.drawLine(QPointF(16 * unit, 14 * unit), QPointF(22 * unit, 30 * unit));
    painter.setBrush(QColor(60, 70, 110));
    painter.drawEllipse(QPointF(16 * unit, 12 * unit), 2.5 * unit, 2.5 * unit);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(waveColor, 2 * unit));
    for (int i = 1; i <= waves; ++i) {
        // Wave i has radius 3 + 4i units around the tip at (16, 12): 7, 11 and 15 units for the
        // first three.
        const qreal r = (3 + 4 * i) * unit;
        const QRectF box(16 * unit - r, 12 * unit - r, 2 * r, 2 * r);
        // Qt counts angles in sixteenths of a degree: the arc runs from 30° to 150°, above the
        // tip.
        painter.drawArc(box, 30 * 16, 120 * 16);
    }
    return pixmap;
}

} // namespace

QIcon TrayPicture(int picture) {
    switch (picture) {
    case 1:
        return QIcon(antenna(2, QColor(0, 170, 0), 32));
    case 2:
        return QIcon(antenna(3, QColor(0, 90, 220), 32));
    case 3:
        return QIcon(antenna(1, QColor(220, 0, 0), 32));
    default:
        // Any other number, 0 included, gives the bare antenna with no waves.
        return QIcon(antenna(0, Qt::transparent, 32));
    }
}

QPixmap AntennaFrame(int frame) {
    // Example: frame 7 gives 1 wave; a negative frame gives a negative count, so the loop draws
    // none.
    return antenna(frame % 6, QColor(89, 100, 148), 64);
}

QPixmap ActivityLight(const QColor& color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(color);
    // The 10-pixel disc is inset by one pixel so its smoothed edge stays inside the 12-pixel
    // image.
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
}

} // namespace brv
