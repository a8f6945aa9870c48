#include "TransmitterCheck.h"

#include "BusService.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "WizardProgram.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace brv {

namespace {

const QString kTrayProgram = QStringLiteral("BRV_Main");

bool startTray() {
    const QString program = ProgramFolder::path() + QLatin1Char('/') + kTrayProgram;
    return FileExists(program) && QProcess::startDetached(program, {});
}

// Waits for the window's bus name, letting events run; false when it did not come in time.
bool waitForWindow(std::chrono::milliseconds limit) {
    QEventLoop loop;
    QDBusServiceWatcher watcher(BusService::windowName(kTransmitterTitle), QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!BusService::isWindowShown(kTransmitterTitle))
        loop.exec();
    return BusService::isWindowShown(kTransmitterTitle);
}

} // namespace

bool EnsureTransmitterRunning(const QString& databasePath, std::chrono::milliseconds waitLimit,
                              std::chrono::milliseconds settleTime) {
    if (BusService::isWindowShown(kTransmitterTitle))
        return true;
    const Prompter::Answer answer = Prompter::current().message(
        QStringLiteral(
            "The Brisvane Transmitter is not running. You must start the Transmitter before running the "
            "Wizard. Do you want to start the Transmitter now?"),
        Prompter::YesNo, Prompter::Information, QStringLiteral("TRANSMITTER NOT RUNNING"));
    if (answer != Prompter::Yes)
        return false;
    const bool started = startTray();
    // A first start makes the database and signs the user up: the wizard leaves that to the tray program.
    if (!started || !FileExists(databasePath))
        return false;
    if (!waitForWindow(waitLimit))
        return false;
    WizardProgram::LetEventsRun(settleTime);
    return true;
}

} // namespace brv
