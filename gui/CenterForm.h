#pragma once

class QWidget;

namespace brv {

// Centres the window a little above the middle of its screen.
void CenterForm(QWidget& form);

} // namespace brv
