/*
 * Guards the console's start with a session-bus name claimed for the console, so only one runs at
 * a time. It also checks for the tray program and, when its window is missing, offers to start it
 * and does so. After starting the tray, it waits on the bus until the tray's name is registered or
 * the wait time passes. It then lets events run for one more second before the console goes on.
 */
#include "ConsoleStart.h"

#include "BusService.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "store/Database.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace brv {

namespace {

constexpr int kSettleMs = 1000;

void letEventsRun(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitForTray(int waitMs) {
    const QString name = BusService::windowName(kTrayTitle);
    QEventLoop loop;
    QDBusServiceWatcher watcher(name, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // The watcher is connected before the owner is checked, so a registration between the check
    // and exec still ends the loop. When the name already has an owner, there is no wait.
    if (!BusService::hasOwner(name))
        loop.exec();
    return BusService::hasOwner(name);
}

} // namespace

bool ConsoleStart::ClaimConsole() {
    if (BusService::claim(BusService::windowName(kConsoleTitle)))
        return true;
    Prompter::current().message(QStringLiteral("The 'My Channels Console' is already open."),
                                Prompter::OkOnly, Prompter::Information,
                                QStringLiteral("CONSOLE ALREADY OPEN"));
    return false;
}

void ConsoleStart::ReleaseConsole() {
    BusService::release(BusService::windowName(kConsoleTitle));
}

QString ConsoleStart::TrayProgram() {
    return ProgramFolder::path() + QStringLiteral("/BRV_Main");
}

bool ConsoleStart::EnsureTrayRunning(const QString& publicPath, int waitMs) {
    if (BusService::isWindowShown(kTrayTitle))
        return true;
    const auto answer = Prompter::current().message(
        QStringLiteral(
            "The Brisvane Transmitter is not running. You must start the Transmitter before running this "
            "program. Do you want to start the Transmitter now?"),
        Prompter::YesNo, Prompter::Information, QStringLiteral("TRANSMITTER NOT RUNNING"));
    if (answer != Prompter::Yes)
        return false;
    if (!QFileInfo(TrayProgram()).isFile())
        return false;
    // This is computed before the start. A missing database marks the tray's first run, and the
    // console then answers false even though the tray was started.
    const bool firstRun = !FileExists(DatabasePath(publicPath));
    if (!QProcess::startDetached(TrayProgram(), {}) || firstRun)
        return false;
    if (!waitForTray(waitMs))
        return false;
    // Gives the tray a moment after its name appears before the console goes on.
    letEventsRun(kSettleMs);
    return true;
}

} // namespace brv
