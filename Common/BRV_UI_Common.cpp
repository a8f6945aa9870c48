/*
 * Marks and unmarks folders by writing or removing the two icon keys in each folder's desktop.ini,
 * either for one folder or for a whole tree. Both tree functions use walkVisibleTree, which
 * handles a folder before its sub-folders. The walk carries on after a listing failure, so every
 * folder it can reach is handled, and the failure only shows in the result.
 */
#include "BRV_UI_Common.h"

#include "ProgramFolder.h"
#include "Standard_Functions.h"

#include <QDir>
#include <QFileInfo>

namespace brv {

namespace {

const QString kShellSection = QStringLiteral(".ShellClassInfo");
const QString kIconFileKey = QStringLiteral("IconFile");
const QString kIconIndexKey = QStringLiteral("IconIndex");

QString desktopIniOf(const QString& folderPath) {
    return QDir(folderPath.trimmed()).filePath(kDesktopIniName);
}

// Calls visit for the folder, then walks its visible sub-folders in name order. False when a folder
// cannot be listed.
template <typename Visit> bool walkVisibleTree(const QString& folderPath, const Visit& visit) {
    const QDir folder(folderPath);
    if (!folder.exists() || !QFileInfo(folderPath).isReadable())
        return false;
    visit(folderPath);
    bool listed = true;
    const QStringList names =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names)
        listed = walkVisibleTree(folder.filePath(name), visit) && listed;
    return listed;
}

} // namespace

void MarkFolder(const QString& folderPath) {
    const QString ini = desktopIniOf(folderPath);
    WriteIniValue(ini, kShellSection, kIconFileKey, QDir(ProgramFolder::path()).filePath(kFolderIconName));
    WriteIniValue(ini, kShellSection, kIconIndexKey, QStringLiteral("0"));
    SetFolderSystemAttr(folderPath, true);
}

void UnmarkFolder(const QString& folderPath) {
    const QString ini = desktopIniOf(folderPath);
    RemoveIniValue(ini, kShellSection, kIconFileKey);
    RemoveIniValue(ini, kShellSection, kIconIndexKey);
    SetFolderSystemAttr(folderPath, false);
}

bool MarkFolderTree(const QString& folderPath) {
    return walkVisibleTree(folderPath, [](const QString& path) { MarkFolder(path); });
}

bool UnmarkFolderTree(const QString& folderPath) {
    // A missing folder counts as already unmarked. MarkFolderTree instead returns false for it
    // through walkVisibleTree.
    if (!FolderExists(folderPath))
        return true;
    return walkVisibleTree(folderPath, [](const QString& path) { UnmarkFolder(path); });
}

void SetFolderSystemAttr(const QString& /*folderPath*/, bool /*set*/) {}

} // namespace brv
