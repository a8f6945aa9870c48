/*
 * Builds a program's run-long context: it opens the shared database found through the work
 * folder's public path, then reads the Debug and URL settings from the local-machine root.
 */
#include "ProgramContext.h"

#include "Database.h"
#include "Registry.h"
#include "Standard_Functions.h"

#include <QCoreApplication>

namespace brv {

std::unique_ptr<ProgramContext> ProgramContext::Start(DebugReading reading, QString& error) {
    auto context = std::make_unique<ProgramContext>();
    context->Conn = std::make_unique<DbConnection>(DatabasePath(context->WorkFolder.PublicPath()));
    // When the database cannot be opened, no settings are read and the caller gets null with the
    // connection's error.
    if (!context->Conn->isOpen()) {
        error = context->Conn->lastError();
        return nullptr;
    }
    const QVariant debug = ReadSetting(RegRoot::LocalMachine, QStringLiteral("Debug"));
    context->DebugMode = reading == DebugReading::TextFlag ? TextFlag(debug) : BooleanFlag(debug);
    context->SemaphorePath = context->WorkFolder.SemaphorePath();
    const QString url =
        ReadSetting(RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    context->SiteHost = GetUrlHost(url);
    // The URL's own scheme is joined to its host, so an https URL keeps https.
    context->SiteBase = GetUrlScheme(url) + QStringLiteral("://") + context->SiteHost;
    context->PID = QCoreApplication::applicationPid();
    return context;
}

} // namespace brv
