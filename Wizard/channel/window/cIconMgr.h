#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

namespace brv {

// An image list: pictures numbered from 1 in the order they were added.
using ImageList = QList<QIcon>;

// The pictures of one listing of the folder chooser: the desktop's icon of each file type, made once per
// extension, and the custom icons of folders.
class cIconMgr {
public:
    // The number in the image list of the icon of the file's type, added on its extension's first call;
    // 0 when none could be made.
    qint32 GetIconIndex(const QString& cfilename, ImageList& ctrl);
    // The number in the image list of the custom icon that a folder's "desktop.ini" names (its path given),
    // added anew on every call; 0 when the folder has none.
    qint32 GetFolderIconIndex(const QString& cfilename, ImageList& ctrl);

private:
    static qint32 add(const QIcon& icon, ImageList& ctrl);

    // IconsUsed: the upper-cased extension ("" for none) and the number of its icon.
    QHash<QString, qint32> m_iconsUsed;
};

} // namespace brv
