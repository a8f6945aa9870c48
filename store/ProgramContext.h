#pragma once

#include "DbConnection.h"
#include "cWorkFolder.h"

#include <QString>
#include <memory>

namespace brv {

// The values a program sets up at its start and keeps for its whole run, handed explicitly to the code
// that needs them.
class ProgramContext {
public:
    // The Debug setting is a text flag for some programs and a boolean for others.
    enum class DebugReading { TextFlag, Boolean };

    // Makes the work folders, reads the settings and opens the shared database, which must already exist.
    // Returns null, with the reason in error, when the database cannot be opened.
    static std::unique_ptr<ProgramContext> Start(DebugReading reading, QString& error);

    cWorkFolder WorkFolder;
    std::unique_ptr<DbConnection> Conn;
    bool DebugMode = false;
    QString SemaphorePath;
    // The host of the gateway address, without a scheme.
    QString SiteHost;
    // The scheme and host that the service's pages are built on: an https gateway keeps https.
    QString SiteBase;
    qint64 PID = 0;
};

} // namespace brv
