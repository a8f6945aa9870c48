#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

namespace brv::bench {

// Every folder of the system inside the temporary folder root.
inline void PointFoldersInto(const QString& root) {
    qputenv("BRV_LOCAL_APPDATA", (root + "/local").toUtf8());
    qputenv("BRV_COMMON_APPDATA", (root + "/common").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", (root + "/machine.reg").toUtf8());
    QDir().mkpath(root + "/local");
    QDir().mkpath(root + "/common");
}

} // namespace brv::bench
