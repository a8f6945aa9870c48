#include "CenterForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace brv {

namespace {

// The 315 twips the window is lifted above the middle, at 15 twips a pixel.
constexpr int kCenterLiftPixels = 21;

} // namespace

void CenterForm(QWidget& form) {
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->geometry().size();
    form.move((area.width() - form.width()) / 2, (area.height() - kCenterLiftPixels - form.height()) / 2);
}

} // namespace brv
