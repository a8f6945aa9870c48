#include "BusService.h"
#include "Command.h"
#include "Detector.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BRV_Tx_Detect"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments().mid(1);
    brv::Detector detector(args == QStringList{QStringLiteral("/REG")});
    brv::Command command(detector);
    QObject::connect(&detector, &brv::Detector::stopped, &app, &QApplication::quit);
    QString error;
    if (!brv::BusService::publish(QStringLiteral("brv_tx_detect.command"), &command, &error)) {
        std::fprintf(stderr, "BRV_Tx_Detect: %s\n", qPrintable(error));
        return 1;
    }
    return QApplication::exec();
}
