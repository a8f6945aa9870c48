#pragma once

#include <QDialog>

namespace brv {

struct TrayContext;

// The no-connection window, shown when no service session could be opened.
class FrmWarning : public QDialog {
    Q_OBJECT
public:
    explicit FrmWarning(TrayContext& context, QWidget* parent = nullptr);
};

} // namespace brv
