#include "MFreeImage.h"

#include "FreeImagePicture.h"
#include "PictureHeader.h"
#include "ReducedPng.h"
#include "Standard_Functions.h"
#include "cFileIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace brv {

namespace {

constexpr int kTypeIconSide = 32;
const QString kGenericIcon = QStringLiteral(":/brv/generic-file.png");

Bitmap load(FREE_IMAGE_FORMAT format, const QString& path, int flags = 0) {
    return Bitmap(FreeImage_Load(format, QFile::encodeName(path).constData(), flags));
}

// A failed save can leave an empty file behind; it is removed so that no broken picture is taken for one.
bool save(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const QString& path) {
    if (bitmap && FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), 0))
        return true;
    QFile::remove(path);
    return false;
}

// The bitmap encoded as a JPEG with the default settings; empty when it cannot be.
QByteArray encodeJpeg(FIBITMAP* bitmap) {
    const std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> memory(FreeImage_OpenMemory(),
                                                                             &FreeImage_CloseMemory);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (!bitmap || !memory || !FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory.get(), 0) ||
        !FreeImage_AcquireMemory(memory.get(), &data, &length))
        return {};
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
}

// The whole number nearest to x, a half going to the even neighbour.
int nearest(double x) {
    return int(std::nearbyint(x));
}

QString upperExtension(const QString& path) {
    return GetExtension(GetFileName(path)).trimmed().toUpper();
}

// JPEG holds 8-bit and 24-bit pictures only: transparent ones are laid on white, other depths converted.
// The bitmap itself when it needs no conversion.
FIBITMAP* jpegReady(FIBITMAP* bitmap, Bitmap& converted) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    if (type == FIT_BITMAP && (bpp == 8 || bpp == 24))
        return bitmap;
    if (type == FIT_BITMAP && bpp == 32 && FreeImage_IsTransparent(bitmap)) {
        RGBQUAD white{255, 255, 255, 0};
        converted.reset(FreeImage_Composite(bitmap, FALSE, &white, nullptr));
    } else if (type == FIT_UINT16) {
        converted.reset(FreeImage_ConvertTo8Bits(bitmap));
    } else {
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
    }
    return converted.get();
}

// The part of size across the direction around the centre; null when size does not fit.
Bitmap cutAcross(FIBITMAP* picture, CropDirection direction, int size) {
    const int width = int(FreeImage_GetWidth(picture));
    const int height = int(FreeImage_GetHeight(picture));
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
    return Bitmap(FreeImage_Copy(picture, left, top, left + cutWidth, top + cutHeight));
}

// The picture as a JPEG, cut first when a direction is given; empty when it cannot be written.
QByteArray thumbnailJpeg(FIBITMAP* picture, CropDirection crop, int size) {
    Bitmap converted;
    FIBITMAP* ready = picture ? jpegReady(picture, converted) : nullptr;
    if (!ready || crop == CropDirection::None)
        return encodeJpeg(ready);
    const Bitmap cut = cutAcross(ready, crop, size);
    return encodeJpeg(cut.get());
}

// The formats an image keeps when it is shrunk.
FREE_IMAGE_FORMAT shrinkFormat(PictureFormat format) {
    const bool kept = format == PictureFormat::Jpeg || format == PictureFormat::Bmp ||
                      format == PictureFormat::Gif || format == PictureFormat::Png;
    return kept ? FreeImageFormat(format) : FIF_UNKNOWN;
}

FREE_IMAGE_FORMAT thumbnailFormat(PictureFormat format) {
    return format == PictureFormat::Tiff ? FIF_TIFF : shrinkFormat(format);
}

// The size a JPEG had in its file when libjpeg decoded it scaled down.
std::optional<QSize> originalJpegSize(FIBITMAP* bitmap) {
    FITAG* width = nullptr;
    FITAG* height = nullptr;
    if (!FreeImage_GetMetadata(FIMD_COMMENTS, bitmap, "OriginalJPEGWidth", &width) ||
        !FreeImage_GetMetadata(FIMD_COMMENTS, bitmap, "OriginalJPEGHeight", &height))
        return std::nullopt;
    return QSize(atoi(static_cast<const char*>(FreeImage_GetTagValue(width))),
                 atoi(static_cast<const char*>(FreeImage_GetTagValue(height))));
}

// The size hint that has libjpeg decode a width x height JPEG at 1/8, 1/4 or 1/2 of its size, the
// smallest that keeps the shorter side at least d; 0 to decode it whole. FreeImage takes the hint for the
// longer side and decodes at 1/k when that side is between k and 2k times the hint.
int exactJpegHint(int width, int height, int d) {
    const int longer = std::max(width, height);
    const int shorter = std::min(width, height);
    for (const int k : {8, 4, 2}) {
        const int hint = longer / k;
        if (d > 0 && shorter >= d * k && hint > 0 && (k == 8 || longer < 2 * k * hint))
            return hint;
    }
    return 0;
}

// A camera picture decoded whole costs ten times the rest of its thumbnail, so a JPEG is decoded scaled
// down: first with a hint that fits any picture up to twice as long as it is wide, again with the exact
// hint when that left the shorter side below d.
SourcePicture loadJpeg(const QString& path, int d) {
    SourcePicture picture;
    picture.Pixels = load(FIF_JPEG, path, d > 0 ? JPEG_DEFAULT | (2 * d << 16) : JPEG_DEFAULT);
    if (!picture.Pixels)
        return picture;
    const std::optional<QSize> original = originalJpegSize(picture.Pixels.get());
    const int decodedShorter =
        int(std::min(FreeImage_GetWidth(picture.Pixels.get()), FreeImage_GetHeight(picture.Pixels.get())));
    if (!original) {
        picture.Width = int(FreeImage_GetWidth(picture.Pixels.get()));
        picture.Height = int(FreeImage_GetHeight(picture.Pixels.get()));
        return picture;
    }
    picture.Width = original->width();
    picture.Height = original->height();
    if (decodedShorter < d)
        picture.Pixels =
            load(FIF_JPEG, path, JPEG_DEFAULT | (exactJpegHint(picture.Width, picture.Height, d) << 16));
    return picture;
}

// A large PNG loaded whole costs as much in its full-size bitmap (allocated, zeroed, filtered) as in its
// decoding, so it is averaged down as it is decoded.
SourcePicture loadForThumbnail(const QString& path, FREE_IMAGE_FORMAT format, int d) {
    if (format == FIF_JPEG)
        return loadJpeg(path, d);
    SourcePicture picture = format == FIF_PNG ? LoadReducedPng(path, d) : SourcePicture{};
    if (picture.Pixels)
        return picture;
    picture.Pixels = load(format, path);
    if (picture.Pixels) {
        picture.Width = int(FreeImage_GetWidth(picture.Pixels.get()));
        picture.Height = int(FreeImage_GetHeight(picture.Pixels.get()));
    }
    return picture;
}

// The thumbnail of a picture: scaled to d on its shorter side (from the size it has in its file, whatever
// size it was decoded at) and cut to a square, or only cut when it is smaller than d on a side.
QByteArray thumbnailOf(const SourcePicture& picture, int d) {
    const int w = picture.Width;
    const int h = picture.Height;
    if (h < d || w < d)
        return thumbnailJpeg(picture.Pixels.get(),
                             w > d   ? CropDirection::Horizontal
                             : h > d ? CropDirection::Vertical
                                     : CropDirection::None,
                             d);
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
    const Bitmap scaled(FreeImage_Rescale(picture.Pixels.get(), width, height, FILTER_BICUBIC));
    return scaled ? thumbnailJpeg(scaled.get(), crop, d) : QByteArray();
}

// The stand-in for the shell's icon of a file type, drawn at the size of the system's type icons.
QImage typeIcon(const QString& source) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPixmap pixmap = FileTypeIcon(source).pixmap(QSize(kTypeIconSide, kTypeIconSide), 1.0);
        if (!pixmap.isNull())
            return pixmap.toImage();
    }
    return QImage(kGenericIcon);
}

} // namespace

QIcon FileTypeIcon(const QString& source) {
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(GetFileName(source.trimmed()), QMimeDatabase::MatchExtension);
    for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return QIcon(kGenericIcon);
}

bool IsImageFile(const QString& path) {
    static const QStringList kImageExtensions = {QStringLiteral("JPG"), QStringLiteral("BMP"),
                                                 QStringLiteral("PNG"), QStringLiteral("GIF"),
                                                 QStringLiteral("ICO"), QStringLiteral("TIF")};
    return kImageExtensions.contains(upperExtension(path));
}

QByteArray MakeThumbnail(const QString& iconFolder, const QString& path, int size, PictureKind& kind) {
    if (!FileExists(path))
        return {};
    kind = PictureKind::None;
    if (GetFileSize(path) == 0 || !IsImageFile(path)) {
        kind = LeaveTypeIcon(iconFolder, path);
        return {};
    }
    if (thumbnailFormat(FormatOfName(path)) == FIF_UNKNOWN)
        return {};
    // Only a thumbnail made is a JPEG: the content index must not name one that its element does not carry.
    const QByteArray bytes = MakeJpegThumbnail(path, size);
    if (!bytes.isEmpty())
        kind = PictureKind::Jpeg;
    else
        kind = LeaveTypeIcon(iconFolder, path);
    return bytes;
}

PictureKind LeaveTypeIcon(const QString& iconFolder, const QString& path) {
    const QString extension = upperExtension(path);
    const QString work = iconFolder + QStringLiteral("/stamp_") + extension + QStringLiteral(".png");
    if (QFile::exists(work))
        return PictureKind::None;
    const PictureKind kind = MakeTypeIconPng(path, work);
    const QString kept =
        QStringLiteral("%1/stamp_%2_%3.png").arg(iconFolder, QString::number(qint32(kind)), extension);
    QFile::remove(kept);
    QFile::rename(work, kept);
    return kind;
}

QByteArray MakeJpegThumbnail(const QString& path, int size) {
    const FREE_IMAGE_FORMAT format = thumbnailFormat(FormatOfName(path));
    if (format == FIF_UNKNOWN || !AcceptedPictureSize(path))
        return {};
    const SourcePicture picture = loadForThumbnail(path, format, size);
    return picture.Pixels ? thumbnailOf(picture, size) : QByteArray();
}

bool IsReadablePicture(const QString& path) {
    const FREE_IMAGE_FORMAT format = FreeImageFormat(FormatOfName(path));
    if (format == FIF_UNKNOWN || !AcceptedPictureSize(path))
        return false;
    // A JPEG decoded at an eighth of its size proves its data as well as whole.
    const Bitmap picture = load(format, path, format == FIF_JPEG ? JPEG_DEFAULT | (1 << 16) : 0);
    return picture && FreeImage_GetWidth(picture.get()) > 0 && FreeImage_GetHeight(picture.get()) > 0;
}

void CropToSquare(const QString& file, CropDirection direction, int size) {
    if (direction == CropDirection::None)
        return;
    const Bitmap picture = load(FIF_JPEG, file);
    if (!picture)
        return;
    // Encoded in memory first, so that a failure leaves the file as it was.
    const Bitmap cut = cutAcross(picture.get(), direction, size);
    const QByteArray bytes = cut ? encodeJpeg(cut.get()) : QByteArray();
    if (bytes.isEmpty())
        return;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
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
    const FREE_IMAGE_FORMAT format = shrinkFormat(FormatOfName(path));
    const std::optional<QSize> size = format == FIF_UNKNOWN ? std::nullopt : AcceptedPictureSize(path);
    if (!size || size->width() <= maxWidth)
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
