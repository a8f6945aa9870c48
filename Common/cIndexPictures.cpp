#include "cIndexPictures.h"

#include "Standard_Functions.h"

#include <QtConcurrent/QtConcurrentMap>

namespace brv {

namespace {

// The files MakeThumbnail gives a type icon: an empty file, or one that is not an image.
bool getsTypeIcon(const QString& path) {
    return FileExists(path) && (GetFileSize(path) == 0 || !IsImageFile(path));
}

} // namespace

cIndexPictures::cIndexPictures(const QString& iconPath, int thumbSize)
    : m_folder(iconPath), m_thumbSize(thumbSize) {}

cIndexPictures::~cIndexPictures() {
    for (QFuture<QByteArray>& batch : m_batches) {
        batch.cancel();
        batch.waitForFinished();
    }
}

// FreeImage initialises itself when its library is loaded, and no output-message handler is set: loading,
// scaling and encoding separate bitmaps share no state, so the thumbnails need no lock.
void cIndexPictures::MakeAhead(const QStringList& paths) {
    QStringList images;
    for (const QString& path : paths) {
        if (m_ahead.contains(path) || !FileExists(path) || getsTypeIcon(path))
            continue;
        m_ahead.insert(path, {qsizetype(m_batches.size()), images.size()});
        images << path;
    }
    if (images.isEmpty())
        return;
    const int size = m_thumbSize;
    m_batches.push_back(QtConcurrent::mapped(
        std::move(images), [size](const QString& path) { return MakeJpegThumbnail(path, size); }));
}

QByteArray cIndexPictures::Make(const QString& path, PictureKind& kind) {
    if (!getsTypeIcon(path))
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
    QByteArray picture;
    const auto ahead = wanted ? m_ahead.constFind(path) : m_ahead.cend();
    if (ahead != m_ahead.cend()) {
        picture = m_batches[size_t(ahead->Batch)].resultAt(int(ahead->Index));
        kind = picture.isEmpty() ? PictureKind::None : PictureKind::Jpeg;
    } else if (wanted) {
        picture = Make(path, kind);
    }
    document.WritePicture(kind, picture);
}

} // namespace brv
