#include "TokenImage.h"

#include "Standard_Functions.h"
#include "pictures/MFreeImage.h"
#include "pictures/ThumbnailChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace brv {

QString PrepareTokenImage(const QString& name, const QString& folderPath, const QString& miscPath) {
    if (IsImageFile(name)) {
        // A bare name, one that is its own file name, is joined to the channel folder.
        if (GetFileName(name).compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folderPath).filePath(name);
        return name;
    }
    const QString icon = QDir(miscPath).filePath(QStringLiteral("token.png"));
    // Every non-image choice overwrites the same token.png.
    QFile::remove(icon);
    MakeTypeIconPng(name, icon);
    return icon;
}

bool IsLoadableImage(const QString& path) {
    if (path.trimmed().isEmpty())
        return false;
    return ThumbnailChild().Check(path) == ThumbnailChild::Outcome::Made;
}

QImage ReadTokenPicture(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isAbsolute() || !file.isFile())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a rotated photo shows upright.
    reader.setAutoTransform(true);
    return reader.read();
}

QString TokenUrlFromTyped(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return {};
    // A text that already has a scheme is returned untrimmed.
    if (typed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        typed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return typed;
    return QStringLiteral("http://") + typed.trimmed();
}

} // namespace brv
