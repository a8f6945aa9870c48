#include "Transmitter.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // No window: what a message box would show goes to the error output and takes its default answer.
    if (!qEnvironmentVariableIsSet("BRV_UNATTENDED"))
        qputenv("BRV_UNATTENDED", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BRV_Tx_Upload"));
    return brv::TransmitterMain(QCoreApplication::arguments().mid(1));
}
