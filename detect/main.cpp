/*
 * Starts the detector, publishes its command object on the bus, and quits the event loop once the
 * detector stops.
 */
#include "BusService.h"
#include "Command.h"
#include "Detector.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BRV_Tx_Detect"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    // True only when the one argument is exactly "/REG"; a lower-case "/reg" or any extra argument
    // gives false.
    brv::Detector detector(args == QStringList{QStringLiteral("/REG")});
    brv::Command command(detector);
    QObject::connect(&detector, &brv::Detector::stopped, &app, &QCoreApplication::quit);
    QString error;
    // If publishing fails, the reason goes to standard error and the process exits with 1 before
    // the event loop starts.
    if (!brv::BusService::publish(QStringLiteral("brv_tx_detect.command"), &command, &error)) {
        std::fprintf(stderr, "BRV_Tx_Detect: %s\n", qPrintable(error));
        return 1;
    }
    return QCoreApplication::exec();
}
