/*
 * Serves a Command over the bus: unless the only argument is "/REG", it publishes a Command built
 * on a Responder and runs the event loop until the responder signals that it stopped.
 */
#include "BusService.h"
#include "Command.h"
#include "Responder.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BRV_Tx_Respond"));
    // "/REG" only registers the server: nothing is made or opened.
    if (QCoreApplication::arguments().mid(1) == QStringList{QStringLiteral("/REG")})
        return 0;
    brv::Responder responder;
    brv::Command command(responder);
    QObject::connect(&responder, &brv::Responder::stopped, &app, &QCoreApplication::quit);
    QString error;
    // When publishing fails, the reason goes to stderr and the process exits with code 1 before
    // any event runs.
    if (!brv::BusService::publish(QStringLiteral("brv_tx_respond.command"), &command, &error)) {
        std::fprintf(stderr, "BRV_Tx_Respond: %s\n", qPrintable(error));
        return 1;
    }
    return QCoreApplication::exec();
}
