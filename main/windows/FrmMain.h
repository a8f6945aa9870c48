#pragma once

#include <QWidget>

namespace brv {

// The status window. For now a plain window with the program's title; its status line, menus and the
// supervision of the component servers come with the status window's own work.
class FrmMain : public QWidget {
    Q_OBJECT
public:
    explicit FrmMain(QWidget* parent = nullptr);
};

} // namespace brv
