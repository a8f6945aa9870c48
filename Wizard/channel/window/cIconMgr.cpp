/*
 * Adds file-type and folder icons to an image list and returns their numbers from 1, with 0
 * meaning no icon. Type icons are cached by upper-cased extension, so each extension is added
 * once. Folder icons come from the IconFile entry of the folder's ini file and are appended on
 * every call.
 */
#include "cIconMgr.h"

#include "Standard_Functions.h"
#include "pictures/MFreeImage.h"

#include <QDir>

namespace brv {

qint32 cIconMgr::add(const QIcon& icon, ImageList& ctrl) {
    if (icon.isNull())
        return 0;
    ctrl.append(icon);
    // The size after appending is the new icon's number: the first icon added to an empty list
    // gets 1.
    return qint32(ctrl.size());
}

qint32 cIconMgr::GetIconIndex(const QString& cfilename, ImageList& ctrl) {
    const QString extension = GetExtension(GetFileName(cfilename)).trimmed().toUpper();
    if (const auto used = m_iconsUsed.constFind(extension); used != m_iconsUsed.cend())
        return *used;
    const qint32 index = add(FileTypeIcon(cfilename), ctrl);
    // A 0 is not cached, so an extension whose icon could not be made is tried again on its next
    // file.
    if (index > 0)
        m_iconsUsed.insert(extension, index);
    return index;
}

qint32 cIconMgr::GetFolderIconIndex(const QString& cfilename, ImageList& ctrl) {
    if (!FileExists(cfilename))
        return 0;
    const QString named =
        ReadIniValue(cfilename, QStringLiteral(".ShellClassInfo"), QStringLiteral("IconFile"));
    // The literal "<not found>" is handled like an empty value: no icon.
    if (named.isEmpty() || named == QLatin1String("<not found>"))
        return 0;
    // A name that is no full path is taken from the folder itself, never from the program's working folder.
    const QString iconFile = QDir::isAbsolutePath(named) && FileExists(named)
                                 ? named
                                 : GetParentPath(cfilename) + QLatin1Char('/') + named;
    return FileExists(iconFile) ? add(FileTypeIcon(iconFile), ctrl) : 0;
}

} // namespace brv
