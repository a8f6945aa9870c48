#include "FrmMain.h"

#include "TrayMain.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brv {

FrmMain::FrmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(TrayMain::WindowTitle);
    auto* layout = new QVBoxLayout(this);
    auto* status = new QLabel(QStringLiteral("The Brisvane Transmitter is running."), this);
    status->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(status);
    resize(320, 120);
}

} // namespace brv
