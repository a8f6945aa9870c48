#include "cIndexPictures.h"

#include "Standard_Functions.h"
#include "pictures/PictureHeader.h"

namespace brv {

namespace {

// The files MakeThumbnail gives a type icon: an empty file, or one that is not an image.
bool getsTypeIcon(const QString& path) {
    return FileExists(path) && (GetFileSize(path) == 0 || !IsImageFile(path));
}

// The image files of which a thumbnail is made: all but icons.
bool getsThumbnail(const QString& path) {
    return FileExists(path) && !getsTypeIcon(path) && FormatOfName(path) != PictureFormat::Ico;
}

} // namespace

cIndexPictures::cIndexPictures(const QString& iconPath, int thumbSize, ThumbnailStore* store)
    : m_folder(iconPath), m_thumbSize(thumbSize), m_failed(FailedPictures::FileIn(iconPath)), m_store(store) {
}

cIndexPictures::~cIndexPictures() = default;

void cIndexPictures::MakeAhead(const QStringList& paths) {
    QStringList images;
    for (const QString& path : paths) {
        if (m_ahead.contains(path) || !getsThumbnail(path))
            continue;
        m_ahead.insert(path, {qsizetype(m_batches.size()), images.size()});
        images << path;
    }
    if (images.isEmpty())
        return;
    m_batches.push_back(std::make_unique<ThumbnailBatch>(
        std::move(images), [this](ThumbnailChild& child, const QString& path) {
            return ThumbnailOf(child, path, m_thumbSize, m_failed);
        }));
}

bool cIndexPictures::Ready(const QStringList& paths) {
    if (!m_store)
        return true;
    QStringList images;
    for (const QString& path : paths) {
        if (getsThumbnail(path))
            images << path;
    }
    return m_store->Ready(images);
}

QByteArray cIndexPictures::typeIcon(const QString& path, PictureKind& kind) {
    const QString extension = GetExtension(GetFileName(path)).trimmed().toUpper();
    if (m_typeIcons.contains(extension)) {
        kind = PictureKind::TypeIcon;
        return {};
    }
    kind = LeaveTypeIcon(m_folder.path(), path);
    if (kind == PictureKind::TypeIcon)
        m_typeIcons.insert(extension);
    return {};
}

QByteArray cIndexPictures::Make(const QString& path, PictureKind& kind) {
    if (!FileExists(path))
        return {};
    kind = PictureKind::None;
    if (getsTypeIcon(path))
        return typeIcon(path, kind);
    if (!getsThumbnail(path))
        return {};
    if (m_store)
        return withPicture(path, m_store->Thumbnail(path), kind);
    if (!m_child)
        m_child = std::make_unique<ThumbnailChild>();
    return withPicture(path, ThumbnailOf(*m_child, path, m_thumbSize, m_failed), kind);
}

// Only a thumbnail made is a JPEG: the content index must not name one that its element does not carry. A
// picture without one is shown by its type, as a file that is no picture.
QByteArray cIndexPictures::withPicture(const QString& path, QByteArray jpeg, PictureKind& kind) {
    if (jpeg.isEmpty())
        return typeIcon(path, kind);
    kind = PictureKind::Jpeg;
    return jpeg;
}

void cIndexPictures::WritePicture(cIndexDocument& document, const QString& path, bool wanted) {
    PictureKind kind = PictureKind::None;
    QByteArray picture;
    const auto ahead = wanted ? m_ahead.constFind(path) : m_ahead.cend();
    if (ahead != m_ahead.cend() && FileExists(path))
        picture = withPicture(path, m_batches[size_t(ahead->Batch)]->Result(ahead->Index), kind);
    else if (wanted)
        picture = Make(path, kind);
    document.WritePicture(kind, picture);
}

} // namespace brv
