/*
 * Starts the console. It installs the widget prompter, claims the single-console name, makes sure
 * the tray program runs and opens the program context, then shows the window and runs the event
 * loop. A failed claim or tray check ends with 0, and a failed context prints the error and ends
 * with 1.
 */
#include "CenterForm.h"
#include "Console.h"
#include "ConsoleStart.h"
#include "FrmNetcastWiz.h"
#include "Registry.h"
#include "WidgetPrompter.h"
#include "cWorkFolder.h"
#include "store/ProgramContext.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BRV_Tx_Vivuve"));
    // Installed first, so the messages that ClaimConsole and EnsureTrayRunning show go through it.
    brv::WidgetPrompter::install();

    if (!brv::ConsoleStart::ClaimConsole())
        return 0;
    if (!brv::ConsoleStart::EnsureTrayRunning(brv::cWorkFolder().PublicPath()))
        return 0;
    QString error;
    const auto context = brv::ProgramContext::Start(brv::ProgramContext::DebugReading::TextFlag, error);
    if (!context) {
        std::fprintf(stderr, "BRV_Tx_Vivuve: %s\n", qPrintable(error));
        return 1;
    }
    const QString gatewayUrl =
        brv::ReadSetting(brv::RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    // The console is declared before the window, so the window, which uses the console's model, is
    // destroyed first.
    brv::Console console(*context, gatewayUrl, brv::ChannelMove::FolderIcons());
    brv::FrmNetcastWiz window(console);
    brv::CenterForm(window);
    window.showInFront();
    // The window is already shown when Start runs.
    if (!console.Start())
        return 0;
    const int code = QApplication::exec();
    // Shutdown and the release of the console name run only once the event loop has ended.
    console.Shutdown();
    brv::ConsoleStart::ReleaseConsole();
    return code;
}
