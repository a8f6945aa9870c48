#pragma once

#include "cIndexDocument.h"
#include "pictures/BRV_Thumbnail_common.h"
#include "pictures/FailedPictures.h"
#include "pictures/MFreeImage.h"
#include "pictures/ThumbnailBatch.h"
#include "pictures/ThumbnailChild.h"
#include "pictures/ThumbnailStore.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace brv {

// The pictures of the files one content-index build describes, made in a work folder of the build's own
// under IconPath (removed with the object), where the type icons wait for the ICON elements. Thumbnails are
// made by thumbnail helpers (ThumbnailChild), never in this process; a picture on which a helper crashed or
// ran away is remembered in IconPath (FailedPictures) and gets its type icon, now and in later builds.
// Given a store, a build takes its thumbnails from there and makes none itself.
class cIndexPictures {
public:
    cIndexPictures(const QString& iconPath, int thumbSize, ThumbnailStore* store = nullptr);
    // Waits for the thumbnails still being made; those not yet started are dropped.
    ~cIndexPictures();
    cIndexPictures(const cIndexPictures&) = delete;
    cIndexPictures& operator=(const cIndexPictures&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString Folder() const { return m_folder.path(); }

    // Starts the JPEG thumbnails of the image files among paths on every core (ThumbnailBatch), so that
    // WritePicture only collects them; a builder lists the files whose pictures it will write before it
    // writes them. Type icons are still drawn by WritePicture on the calling thread, as drawing belongs to
    // the GUI thread. The pictures written are the same as without it, in the same order.
    void MakeAhead(const QStringList& paths);
    // Whether the store knows the thumbnails of the image files among paths; those it does not are started
    // there. Always true without a store.
    bool Ready(const QStringList& paths);

    // The picture MakeThumbnail gives, in the build's folder, its thumbnail made by a helper. A type icon
    // depends on the file's extension alone and every file of a type leaves it under the same name, so it is
    // drawn only for the first file of each type.
    QByteArray Make(const QString& path, PictureKind& kind);
    // Ends a FILE element's attributes with its picture: made when wanted, else ICONTYPE 0.
    void WritePicture(cIndexDocument& document, const QString& path, bool wanted);

private:
    QByteArray typeIcon(const QString& path, PictureKind& kind);
    QByteArray withPicture(const QString& path, QByteArray jpeg, PictureKind& kind);

    // Where a thumbnail started by MakeAhead is found: its batch and its place in the batch.
    struct AheadPlace {
        qsizetype Batch = 0;
        qsizetype Index = 0;
    };

    IconBuildFolder m_folder;
    int m_thumbSize;
    QSet<QString> m_typeIcons; // extensions whose icon lies in the folder
    FailedPictures m_failed;
    ThumbnailStore* m_store;
    std::unique_ptr<ThumbnailChild> m_child; // the helper of the pictures made one by one
    std::vector<std::unique_ptr<ThumbnailBatch>> m_batches;
    QHash<QString, AheadPlace> m_ahead;
};

} // namespace brv
