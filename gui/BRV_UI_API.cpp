#include "BRV_UI_API.h"

#include "Prompter.h"

#include <QWidget>
#include <QWindow>

namespace brv {

void SetTopMost(QWidget& window, bool on) {
    if (IsTopMost(window) == on)
        return;
    // QWidget::setWindowFlag would hide a shown window to apply the change, which ends a modal loop running
    // in it. The native window takes the new hint in place; a window not created yet takes it when it is.
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window.overrideWindowFlags(flags);
    if (QWindow* native = window.windowHandle())
        native->setFlags(flags);
}

bool IsTopMost(const QWidget& window) {
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QString BrowseForFolder(const QString& startFolder, QWidget* /*owner*/, const QString& title) {
    return Prompter::current().chooseFolder(title, startFolder);
}

} // namespace brv
