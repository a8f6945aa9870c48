#pragma once

#include <QPushButton>

namespace brv {

// A button of the wizard's windows: named for the tests, with its tip, never the default button (Enter in
// a description box must not press it).
inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                               const QString& tip = {}) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace brv
