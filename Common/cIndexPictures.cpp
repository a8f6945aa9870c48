#include "cIndexPictures.h"

#include "Standard_Functions.h"

namespace brv {

cIndexPictures::cIndexPictures(const QString& iconPath, int thumbSize)
    : m_folder(iconPath), m_thumbSize(thumbSize) {}

QByteArray cIndexPictures::Make(const QString& path, PictureKind& kind) {
    // The files MakeThumbnail gives a type icon: an empty file, or one that is not an image.
    const bool typeIcon = FileExists(path) && (GetFileSize(path) == 0 || !IsImageFile(path));
    if (!typeIcon)
        return MakeThumbnail(m_folder.path(), path, m_thumbSize, kind);
    const QString extension = GetExtension(GetFileName(path)).trimmed().toUpper();
    if (m_typeIcons.contains(extension)) {
        kind = PictureKind::TypeIcon;
        return {};
    }
    QByteArray bytes = MakeThumbnail(m_folder.path(), path, m_thumbSize, kind);
    if (kind == PictureKind::TypeIcon)
        m_typeIcons.insert(extension);
    return bytes;
}

void cIndexPictures::WritePicture(cIndexDocument& document, const QString& path, bool wanted) {
    PictureKind kind = PictureKind::None;
    const QByteArray picture = wanted ? Make(path, kind) : QByteArray();
    document.WritePicture(kind, picture);
}

} // namespace brv
