/*
 * Builds the user's private and public data paths from the system's local and common
 * application-data folders, and creates the private tree parent first, since each mkdir makes only
 * one level; the public path is only computed here.
 */
#include "cWorkFolder.h"

#include "ShellFolders.h"
#include "Standard_Functions.h"

#include <QDir>
#include <stdexcept>

namespace brv {

namespace {

void ensureFolder(const QString& path) {
    // An existing folder is left alone; mkdir makes one level only, so a missing parent ends in
    // the exception.
    if (!FolderExists(path) && !QDir().mkdir(path))
        throw std::runtime_error("Cannot create the folder " + path.toStdString());
}

} // namespace

cWorkFolder::cWorkFolder() {
    m_privatePath = GetSpecialFolderPath(int(SpecialFolder::LocalAppData)) + QStringLiteral("/Brisvane");
    m_publicPath = GetSpecialFolderPath(int(SpecialFolder::CommonAppData)) + QStringLiteral("/Brisvane/Data");
    ensureFolder(m_privatePath);
    ensureFolder(m_privatePath + QStringLiteral("/work"));
    m_iconPath = m_privatePath + QStringLiteral("/work/icons");
    ensureFolder(m_iconPath);
    m_miscPath = m_privatePath + QStringLiteral("/work/misc");
    ensureFolder(m_miscPath);
    m_semaphorePath = m_privatePath + QStringLiteral("/~system");
    ensureFolder(m_semaphorePath);
}

} // namespace brv
