/*
 * Runs the upload transmitter with the command-line arguments, without the program name.
 */
#include "Transmitter.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BRV_Tx_Upload"));
    return brv::TransmitterMain(QCoreApplication::arguments().mid(1));
}
