/*
 * Starts the bubble program, in which one BubbleProcess is shared by the window and the bus
 * object. The database serves only the process registry, and the object is published on the
 * session bus before the event loop runs. The program ends through the bus's Quit and not through
 * its windows.
 */
#include "BubbleProcess.h"
#include "BusService.h"
#include "FrmMessage.h"
#include "WidgetPrompter.h"
#include "cMessage.h"
#include "store/ProgramContext.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BRV_Tx_Message"));
    // Hiding or closing the bubble must not end the program; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    brv::WidgetPrompter::install();

    // The database only serves the process registry: a bubble still shows without it.
    QString error;
    const auto context = brv::ProgramContext::Start(brv::ProgramContext::DebugReading::TextFlag, error);
    if (!context)
        std::fprintf(stderr, "BRV_Tx_Message: %s\n", qPrintable(error));

    brv::BubbleProcess process;
    brv::FrmMessage window(process);
    // The notification sound is the platform's beep, played each time the process asks for it.
    QObject::connect(&process, &brv::BubbleProcess::soundWanted, &app, [] { QApplication::beep(); });
    brv::cMessage message(process, context ? context->Conn.get() : nullptr);
    // Ends once the reply to Quit has gone out.
    QObject::connect(&message, &brv::cMessage::quitRequested, &app,
                     [&app] { QTimer::singleShot(0, &app, &QCoreApplication::quit); });
    // If the object cannot be published, the program ends with 1, since the tray could not reach
    // it.
    if (!brv::BusService::publish(QStringLiteral("brv_tx_message.cmessage"), &message, &error)) {
        std::fprintf(stderr, "BRV_Tx_Message: %s\n", qPrintable(error));
        return 1;
    }
    return QApplication::exec();
}
