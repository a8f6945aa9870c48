#include "BRV_UI_API.h"

#include "Prompter.h"

#include <QWidget>

namespace brv {

void SetTopMost(QWidget& window, bool on) {
    if (IsTopMost(window) == on)
        return;
    const bool shown = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        window.show();
}

bool IsTopMost(const QWidget& window) {
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QString BrowseForFolder(const QString& startFolder, QWidget* /*owner*/, const QString& title) {
    return Prompter::current().chooseFolder(title, startFolder);
}

} // namespace brv
