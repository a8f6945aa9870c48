#pragma once

#include "BRV_Thumbnail_common.h"
#include "MFreeImage.h"
#include "cIndexDocument.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace brv {

// The pictures of the files one content-index build describes, made in a work folder of the build's own
// under IconPath (removed with the object), where the type icons wait for the ICON elements.
class cIndexPictures {
public:
    cIndexPictures(const QString& iconPath, int thumbSize);

    bool isValid() const { return m_folder.isValid(); }
    QString Folder() const { return m_folder.path(); }

    // MakeThumbnail in the build's folder. A type icon depends on the file's extension alone and every file
    // of a type leaves it under the same name, so it is drawn only for the first file of each type.
    QByteArray Make(const QString& path, PictureKind& kind);
    // Ends a FILE element's attributes with its picture: made when wanted, else ICONTYPE 0.
    void WritePicture(cIndexDocument& document, const QString& path, bool wanted);

private:
    IconBuildFolder m_folder;
    int m_thumbSize;
    QSet<QString> m_typeIcons; // extensions whose icon lies in the folder
};

} // namespace brv
