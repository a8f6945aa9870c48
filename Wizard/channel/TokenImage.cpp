#include "TokenImage.h"

#include "MFreeImage.h"
#include "Standard_Functions.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace brv {

QString PrepareTokenImage(const QString& name, const QString& folderPath, const QString& miscPath) {
    if (IsImageFile(name)) {
        if (GetFileName(name).compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folderPath).filePath(name);
        return name;
    }
    const QString icon = QDir(miscPath).filePath(QStringLiteral("token.png"));
    QFile::remove(icon);
    MakeTypeIconPng(name, icon);
    return icon;
}

bool IsLoadableImage(const QString& path) {
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QByteArray local = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(local.constData(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return false;
    FIBITMAP* image = FreeImage_Load(format, local.constData(), 0);
    if (!image)
        return false;
    const bool hasPixels = FreeImage_GetWidth(image) > 0 && FreeImage_GetHeight(image) > 0;
    FreeImage_Unload(image);
    return hasPixels;
}

QImage ReadTokenPicture(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isAbsolute() || !file.isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

QString TokenUrlFromTyped(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return {};
    if (typed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        typed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return typed;
    return QStringLiteral("http://") + typed.trimmed();
}

} // namespace brv
