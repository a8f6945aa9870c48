#include "MFreeImage.h"

#include "Standard_Functions.h"
#include "cFileIcon.h"

#include <FreeImage.h>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <cmath>
#include <memory>
#include <optional>

namespace brv {

namespace {

constexpr int kTypeIconSide = 32;
const QString kGenericIcon = QStringLiteral(":/brv/generic-file.png");

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Bitmap load(FREE_IMAGE_FORMAT format, const QString& path) {
    return Bitmap(FreeImage_Load(format, QFile::encodeName(path).constData(), 0));
}

// A failed save can leave an empty file behind; it is removed so that no broken picture is taken for one.
bool save(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const QString& path) {
    if (bitmap && FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), 0))
        return true;
    QFile::remove(path);
    return false;
}

// The whole number nearest to x, a half going to the even neighbour.
int nearest(double x) {
    return int(std::nearbyint(x));
}

QString upperExtension(const QString& path) {
    return GetExtension(GetFileName(path)).trimmed().toUpper();
}

// JPEG holds 8-bit and 24-bit pictures only: transparent ones are laid on white, other depths converted.
bool saveJpeg(FIBITMAP* bitmap, const QString& path) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    if (type == FIT_BITMAP && (bpp == 8 || bpp == 24))
        return save(FIF_JPEG, bitmap, path);
    Bitmap converted;
    if (type == FIT_BITMAP && bpp == 32 && FreeImage_IsTransparent(bitmap)) {
        RGBQUAD white{255, 255, 255, 0};
        converted.reset(FreeImage_Composite(bitmap, FALSE, &white, nullptr));
    } else if (type == FIT_UINT16) {
        converted.reset(FreeImage_ConvertTo8Bits(bitmap));
    } else {
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
    }
    return save(FIF_JPEG, converted.get(), path);
}

// The formats an image keeps when it is shrunk.
FREE_IMAGE_FORMAT shrinkFormat(const QString& extension) {
    if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
        return FIF_JPEG;
    if (extension == QLatin1String("BMP"))
        return FIF_BMP;
    if (extension == QLatin1String("GIF"))
        return FIF_GIF;
    if (extension == QLatin1String("PNG"))
        return FIF_PNG;
    return FIF_UNKNOWN;
}

FREE_IMAGE_FORMAT thumbnailFormat(const QString& extension) {
    if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
        return FIF_TIFF;
    return shrinkFormat(extension);
}

// Writes the image scaled for its thumbnail as a JPEG and says which way it still has to be cut; nothing
// when the image cannot be read or the JPEG cannot be written.
std::optional<CropDirection> writeScaled(const QString& path, FREE_IMAGE_FORMAT format, int d,
                                         const QString& jpeg) {
    const Bitmap picture = load(format, path);
    if (!picture)
        return std::nullopt;
    const int w = int(FreeImage_GetWidth(picture.get()));
    const int h = int(FreeImage_GetHeight(picture.get()));
    if (h < d || w < d) {
        if (!saveJpeg(picture.get(), jpeg))
            return std::nullopt;
        return w > d ? CropDirection::Horizontal : h > d ? CropDirection::Vertical : CropDirection::None;
    }
    int width = d;
    int height = d;
    CropDirection crop = CropDirection::None;
    if (w > h) {
        width = nearest(double(w) / h * d);
        crop = CropDirection::Horizontal;
    } else if (w < h) {
        height = nearest(d / (double(w) / h));
        crop = CropDirection::Vertical;
    }
    const Bitmap scaled(FreeImage_Rescale(picture.get(), width, height, FILTER_BICUBIC));
    if (!scaled || !saveJpeg(scaled.get(), jpeg))
        return std::nullopt;
    return crop;
}

// The stand-in for the shell's icon of a file type: the theme's icon of the type (or of its generic type)
// when a GUI runs, else the icon shipped with the system.
QImage typeIcon(const QString& source) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(GetFileName(source.trimmed()), QMimeDatabase::MatchExtension);
        for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
            const QIcon icon = QIcon::fromTheme(name);
            if (icon.isNull())
                continue;
            const QPixmap pixmap = icon.pixmap(QSize(kTypeIconSide, kTypeIconSide), 1.0);
            if (!pixmap.isNull())
                return pixmap.toImage();
        }
    }
    return QImage(kGenericIcon);
}

} // namespace

bool IsImageFile(const QString& path) {
    static const QStringList kImageExtensions = {QStringLiteral("JPG"), QStringLiteral("BMP"),
                                                 QStringLiteral("PNG"), QStringLiteral("GIF"),
                                                 QStringLiteral("ICO"), QStringLiteral("TIF")};
    return kImageExtensions.contains(upperExtension(path));
}

QByteArray MakeThumbnail(const QString& iconFolder, const QString& path, int size, PictureKind& kind) {
    if (!FileExists(path))
        return {};
    const QString extension = upperExtension(path);
    kind = PictureKind::None;

    if (GetFileSize(path) == 0 || !IsImageFile(path)) {
        const QString work = iconFolder + QStringLiteral("/stamp_") + extension + QStringLiteral(".png");
        if (QFile::exists(work))
            return {};
        kind = MakeTypeIconPng(path, work);
        const QString kept =
            QStringLiteral("%1/stamp_%2_%3.png").arg(iconFolder, QString::number(qint32(kind)), extension);
        QFile::remove(kept);
        QFile::rename(work, kept);
        return {};
    }

    const QString jpeg = iconFolder + QStringLiteral("/stamp.jpg");
    QFile::remove(jpeg);
    const FREE_IMAGE_FORMAT format = thumbnailFormat(extension);
    if (format == FIF_UNKNOWN)
        return {};
    const std::optional<CropDirection> crop = writeScaled(path, format, size, jpeg);
    if (!crop)
        return {};
    if (*crop != CropDirection::None)
        CropToSquare(jpeg, *crop, size);

    QFile file(jpeg);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QFile::remove(jpeg);
    if (!bytes.isEmpty())
        kind = PictureKind::Jpeg;
    return bytes;
}

void CropToSquare(const QString& file, CropDirection direction, int size) {
    if (direction == CropDirection::None)
        return;
    const Bitmap picture = load(FIF_JPEG, file);
    if (!picture)
        return;
    const int width = int(FreeImage_GetWidth(picture.get()));
    const int height = int(FreeImage_GetHeight(picture.get()));
    int left = 0;
    int top = 0;
    int cutWidth = width;
    int cutHeight = height;
    if (direction == CropDirection::Horizontal) {
        left = nearest((width - size) / 2.0);
        cutWidth = size;
    } else {
        top = nearest((height - size) / 2.0);
        cutHeight = size;
    }
    const Bitmap cut(FreeImage_Copy(picture.get(), left, top, left + cutWidth, top + cutHeight));
    if (!cut)
        return;
    // Encoded in memory first, so that a failure leaves the file as it was.
    const std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> memory(FreeImage_OpenMemory(),
                                                                             &FreeImage_CloseMemory);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (!memory || !FreeImage_SaveToMemory(FIF_JPEG, cut.get(), memory.get(), 0) ||
        !FreeImage_AcquireMemory(memory.get(), &data, &length))
        return;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(reinterpret_cast<const char*>(data), length) == length)
        out.commit();
}

PictureKind MakeTypeIconPng(const QString& source, const QString& png) {
    QFile::remove(png);
    QImage surface(kTypeIconSide, kTypeIconSide, QImage::Format_RGB32);
    surface.fill(Qt::black);
    {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kTypeIconSide, kTypeIconSide), typeIcon(source));
    }

    // The drawing goes through an icon file, as the system's type icons always have: black is transparent
    // and the colours are those of the standard 8-bit table.
    cFileIcon icon;
    icon.AddImage(kTypeIconSide, kTypeIconSide, 8);
    icon.SetIconFromBitmap(surface, 1, 0, 0, qRgb(0, 0, 0));
    try {
        icon.SaveIcon(png);
    } catch (const cFileIcon::Error&) {
        return PictureKind::TypeIcon;
    }
    const Bitmap picture = load(FIF_ICO, png);
    if (!picture)
        QFile::remove(png);
    else
        save(FIF_PNG, picture.get(), png);
    return PictureKind::TypeIcon;
}

QString ShrinkImageFile(const QString& path, int maxWidth, const QString& target) {
    const QString extension = upperExtension(path);
    const FREE_IMAGE_FORMAT format = shrinkFormat(extension);
    if (format == FIF_UNKNOWN)
        return path;
    const Bitmap picture = load(format, path);
    const int w = picture ? int(FreeImage_GetWidth(picture.get())) : 0;
    const int h = picture ? int(FreeImage_GetHeight(picture.get())) : 0;
    if (w <= maxWidth)
        return path;
    Bitmap scaled(
        FreeImage_Rescale(picture.get(), maxWidth, nearest(maxWidth / (double(w) / h)), FILTER_BICUBIC));
    // Scaling gives a GIF more colours than the format holds: it is cut back to a 256-colour table.
    if (scaled && format == FIF_GIF && FreeImage_GetBPP(scaled.get()) != 8) {
        const Bitmap full(FreeImage_ConvertTo24Bits(scaled.get()));
        scaled.reset(full ? FreeImage_ColorQuantize(full.get(), FIQ_WUQUANT) : nullptr);
    }
    save(format, scaled.get(), target);
    return target;
}

} // namespace brv
