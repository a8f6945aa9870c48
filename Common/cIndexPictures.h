#pragma once

#include "BRV_Thumbnail_common.h"
#include "MFreeImage.h"
#include "cIndexDocument.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace brv {

// The pictures of the files one content-index build describes, made in a work folder of the build's own
// under IconPath (removed with the object), where the type icons wait for the ICON elements.
class cIndexPictures {
public:
    cIndexPictures(const QString& iconPath, int thumbSize);
    // Waits for the thumbnails still being made; those not yet started are dropped.
    ~cIndexPictures();
    cIndexPictures(const cIndexPictures&) = delete;
    cIndexPictures& operator=(const cIndexPictures&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString Folder() const { return m_folder.path(); }

    // Starts the JPEG thumbnails of the image files among paths on every core, so that WritePicture only
    // collects them; a builder lists the files whose pictures it will write before it writes them. Type
    // icons are still drawn by WritePicture on the calling thread, as drawing belongs to the GUI thread.
    // The pictures written are the same as without it, in the same order.
    void MakeAhead(const QStringList& paths);

    // MakeThumbnail in the build's folder. A type icon depends on the file's extension alone and every file
    // of a type leaves it under the same name, so it is drawn only for the first file of each type.
    QByteArray Make(const QString& path, PictureKind& kind);
    // Ends a FILE element's attributes with its picture: made when wanted, else ICONTYPE 0.
    void WritePicture(cIndexDocument& document, const QString& path, bool wanted);

private:
    // Where a thumbnail started by MakeAhead is found: its batch and its place in the batch.
    struct AheadPlace {
        qsizetype Batch = 0;
        qsizetype Index = 0;
    };

    IconBuildFolder m_folder;
    int m_thumbSize;
    QSet<QString> m_typeIcons; // extensions whose icon lies in the folder
    std::vector<QFuture<QByteArray>> m_batches;
    QHash<QString, AheadPlace> m_ahead;
};

} // namespace brv
