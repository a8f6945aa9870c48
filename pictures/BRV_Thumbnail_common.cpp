/*
 * Empties the icon work folder file by file, stopping at the first that cannot be deleted, and
 * gives each content-index build its own temporary subfolder.
 */
#include "BRV_Thumbnail_common.h"

#include <QDir>
#include <QFile>

namespace brv {

bool ClearIconFolder(const QString& iconFolder) {
    const QDir folder(iconFolder);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        if (!QFile::remove(folder.filePath(name)))
            return false;
    }
    return true;
}

// QTemporaryDir replaces the trailing XXXXXX with random characters, so each build folder gets a
// name of its own.
IconBuildFolder::IconBuildFolder(const QString& iconPath)
    : m_dir(iconPath + QStringLiteral("/build-XXXXXX")) {}

} // namespace brv
