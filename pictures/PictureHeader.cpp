/*
 * Decides whether a file is a picture the program will take, and reads its width and height
 * without decoding pixels. A file is taken only when its extension and its first bytes name the
 * same format, a BMP holds all the rows its header promises, and the header's size is positive and
 * within kMaxPicturePixels. GIF sizes are read here from the file's own blocks. Other formats'
 * sizes come from FreeImage loading the header alone, with FreeImageFormat giving FreeImage's code
 * for each format.
 */
#include "PictureHeader.h"

#include "FreeImagePicture.h"
#include "Standard_Functions.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstdlib>
#include <memory>

namespace brv {

namespace {

// The first bytes read to recognise a format; the longest signature is PNG's eight.
constexpr qint64 kSignatureBytes = 8;

// FreeImage reads a GIF's first picture at the size its own descriptor gives, which may exceed the logical
// screen: both count. Extensions before it are skipped by their sub-block lengths.
std::optional<QSize> gifSize(QFile& file) {
    // The GIF header and logical screen descriptor: the screen's width at byte 6 and height at 8,
    // both little-endian, and the packed flags at 10.
    const QByteArray screen = file.read(13);
    if (screen.size() != 13)
        return std::nullopt;
    const auto le16 = [](const char* p) { return int(qFromLittleEndian<quint16>(p)); };
    QSize size(le16(screen.constData() + 6), le16(screen.constData() + 8));
    const quint8 flags = quint8(screen[10]);
    // A global colour table follows when the top flag bit is set, with 2^(n+1) entries of three
    // bytes for n in the low three bits: n = 7 gives 3 << 8 = 768 bytes.
    if ((flags & 0x80) && !file.skip(3 << ((flags & 7) + 1)))
        return std::nullopt;
    char introducer = 0;
    while (file.getChar(&introducer)) {
        if (introducer == 0x2c) {
            const QByteArray descriptor = file.read(9);
            if (descriptor.size() != 9)
                return std::nullopt;
            return size.expandedTo(QSize(le16(descriptor.constData() + 4), le16(descriptor.constData() + 6)));
        }
        char label = 0;
        // Anything but an extension, which is introducer 0x21 and a label, ends the search with no
        // size.
        if (introducer != 0x21 || !file.getChar(&label))
            return std::nullopt;
        char length = 0;
        // Each sub-block is a length byte and that many bytes; a zero length ends the extension.
        while (file.getChar(&length) && length != 0) {
            if (!file.skip(quint8(length)))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// An uncompressed BMP cut short: FreeImage would show whatever its bitmap held where the rows are missing.
bool bmpCut(QFile& file) {
    // A file that cannot be rewound past its signature counts as cut, so it is refused.
    if (!file.seek(0))
        return true;
    const QByteArray header = file.read(34);
    // Headers too short for these fields, or an info header under 40 bytes, are not judged here
    // and pass.
    if (header.size() < 34 || qFromLittleEndian<quint32>(header.constData() + 14) < 40)
        return false;
    const quint32 compression = qFromLittleEndian<quint32>(header.constData() + 30);
    // Only uncompressed rows have a size the header fixes: plain (0) or bit fields (3).
    if (compression != 0 && compression != 3)
        return false;
    const qint64 offset = qFromLittleEndian<quint32>(header.constData() + 10);
    const qint64 width = std::abs(qint64(qFromLittleEndian<qint32>(header.constData() + 18)));
    const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(header.constData() + 22)));
    const qint64 bits = qFromLittleEndian<quint16>(header.constData() + 28);
    // Each factor is bounded first, so the products below stay well inside qint64; a picture this
    // large is refused as if cut.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels)
        return true;
    // Rows are padded to four bytes: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32 bytes
    // each, so 10 rows need the pixel offset plus 320 bytes.
    return file.size() < offset + (width * bits + 31) / 32 * 4 * height;
}

std::optional<QSize> headerSize(const QString& path, PictureFormat format) {
    if (format == PictureFormat::Gif) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return gifSize(file);
    }
    // FIF_LOAD_NOPIXELS makes FreeImage read the header alone; the bitmap is unloaded on every
    // return.
    const std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> header(
        FreeImage_Load(FreeImageFormat(format), QFile::encodeName(path).constData(), FIF_LOAD_NOPIXELS),
        &FreeImage_Unload);
    if (!header)
        return std::nullopt;
    return QSize(int(FreeImage_GetWidth(header.get())), int(FreeImage_GetHeight(header.get())));
}

} // namespace

FREE_IMAGE_FORMAT FreeImageFormat(PictureFormat format) {
    switch (format) {
    case PictureFormat::Bmp:
        return FIF_BMP;
    case PictureFormat::Ico:
        return FIF_ICO;
    case PictureFormat::Jpeg:
        return FIF_JPEG;
    case PictureFormat::Png:
        return FIF_PNG;
    case PictureFormat::Tiff:
        return FIF_TIFF;
    case PictureFormat::Gif:
        return FIF_GIF;
    default:
        return FIF_UNKNOWN;
    }
}

PictureFormat FormatOfName(const QString& path) {
    const QString extension = GetExtension(GetFileName(path)).trimmed().toUpper();
    if (extension == QLatin1String("BMP"))
        return PictureFormat::Bmp;
    if (extension == QLatin1String("ICO"))
        return PictureFormat::Ico;
    if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
        return PictureFormat::Jpeg;
    if (extension == QLatin1String("PNG"))
        return PictureFormat::Png;
    if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
        return PictureFormat::Tiff;
    if (extension == QLatin1String("GIF"))
        return PictureFormat::Gif;
    return PictureFormat::Unknown;
}

PictureFormat FormatOfContent(const QByteArray& head) {
    if (head.startsWith("BM"))
        return PictureFormat::Bmp;
    if (head.startsWith(QByteArray("\0\0\1\0", 4)))
        return PictureFormat::Ico;
    if (head.startsWith("\xff\xd8\xff"))
        return PictureFormat::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureFormat::Png;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return PictureFormat::Tiff;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureFormat::Gif;
    return PictureFormat::Unknown;
}

std::optional<QSize> AcceptedPictureSize(const QString& path) {
    const PictureFormat format = FormatOfName(path);
    QFile file(path);
    // Only a regular file is opened: a FIFO or a device named like a picture would block or never end.
    if (format == PictureFormat::Unknown || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        FormatOfContent(file.read(kSignatureBytes)) != format ||
        (format == PictureFormat::Bmp && bmpCut(file)))
        return std::nullopt;
    // The file is closed before FreeImage opens it again by name.
    file.close();
    const std::optional<QSize> size = headerSize(path, format);
    // The product is taken in qint64, since 50000 by 50000 already exceeds an int.
    if (!size || size->width() <= 0 || size->height() <= 0 ||
        qint64(size->width()) * size->height() > kMaxPicturePixels)
        return std::nullopt;
    return size;
}

} // namespace brv
