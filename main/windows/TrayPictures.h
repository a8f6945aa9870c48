#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace brv {

// The status window's and the tray icon's pictures, drawn rather than shipped.
QIcon TrayPicture(int picture);
// One of the six antenna frames: the waves grow frame by frame.
QPixmap AntennaFrame(int frame);
// The activity light in its colour.
QPixmap ActivityLight(const QColor& color);

} // namespace brv
