/*
 * Resolves a numeric folder identifier to an existing absolute folder, taken from Qt's standard
 * paths or from environment variables with fixed fallbacks.
 */
#include "ShellFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace brv {

namespace {

// The first variable with a non-empty value wins, so BRV_LOCAL_APPDATA takes precedence over
// XDG_DATA_HOME.
QString firstSet(std::initializer_list<const char*> variables, const QString& fallback) {
    for (const char* name : variables) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return fallback;
}

} // namespace

ShellFolders::Status ShellFolders::locate(int id, bool create, QString& path) {
    // Cleared first, so path is empty for every status but Ok.
    path.clear();
    QString folder;
    switch (SpecialFolder(id)) {
    case SpecialFolder::Documents:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case SpecialFolder::NetHood:
        // Linux has no network places folder.
        return Status::Failed;
    case SpecialFolder::LocalAppData:
        folder = firstSet({"BRV_LOCAL_APPDATA", "XDG_DATA_HOME"},
                          QDir::homePath() + QStringLiteral("/.local/share"));
        break;
    case SpecialFolder::CommonAppData:
        folder = firstSet({"BRV_COMMON_APPDATA"}, QStringLiteral("/var/lib"));
        break;
    default:
        return Status::InvalidId;
    }
    if (folder.isEmpty())
        return Status::Failed;
    // A relative value from a variable becomes absolute against the current folder.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // The result is Missing when the folder does not exist and either create is off or making it
    // fails.
    if (!QDir(folder).exists() && !(create && QDir().mkpath(folder)))
        return Status::Missing;
    path = folder;
    return Status::Ok;
}

} // namespace brv
