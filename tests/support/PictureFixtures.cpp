/*
 * Builds the picture bytes for thumbnail tests: real small pictures, files whose headers claim
 * huge sizes over tiny data, and a list of cases that a thumbnailer should turn down. RealPicture
 * draws a gradient and encodes it with Qt, or with FreeImage for TIFF and GIF. The bombs and
 * PicturesWithoutThumbnail build on it and on the little-endian and big-endian append helpers.
 * CostlyPicture keeps a small progressive JPEG's data but rewrites the size in its frame header.
 */
#include "PictureFixtures.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>
#include <zlib.h>

namespace brv::test {

// The five formats PicturesWithoutThumbnail makes cases for, as file extensions.
const char* const kPictureExtensions[5] = {"bmp", "jpg", "png", "tif", "gif"};

namespace {

// Appends the value's sizeof(T) bytes in the chosen byte order; append<quint16>(b, 65535) adds two
// bytes.
template <typename T> void append(QByteArray& bytes, T value, bool bigEndian = false) {
    char out[sizeof(T)];
    if (bigEndian)
        qToBigEndian(value, out);
    else
        qToLittleEndian(value, out);
    bytes.append(out, sizeof out);
}

// Deflates at level 9 into a buffer sized by compressBound, then shrinks it to the length
// compress2 reports.
QByteArray deflated(const QByteArray& raw) {
    uLongf length = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 9);
    out.resize(qsizetype(length));
    return out;
}

// The length counts the data only, while the CRC-32 covers type and data together.
void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data) {
    append<quint32>(png, quint32(data.size()), true);
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    append<quint32>(
        png, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), true);
}

// Claims 1,000,000 × 1,200 = 1.2 billion pixels, but its data are only 4 × (width + 1) deflated
// zero bytes, which compress to a small fraction of that.
QByteArray pngBomb() {
    // The grey picture of a million by 1,200 pixels, with its first rows only.
    const quint32 width = 1000000;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    append<quint32>(header, width, true);
    append<quint32>(header, 1200, true);
    header += QByteArray::fromHex("0800000000");
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", deflated(QByteArray(4 * (width + 1), '\0')));
    appendPngChunk(png, "IEND", {});
    return png;
}

// Both the canvas and the image claim 65,535 pixels square, about 4.3 billion pixels, yet only a
// handful of bytes follow the image header.
QByteArray gifBomb() {
    QByteArray gif("GIF89a");
    append<quint16>(gif, 65535);
    append<quint16>(gif, 65535);
    gif += QByteArray::fromHex("800000") + QByteArray::fromHex("000000ffffff");
    gif += char(0x2c);
    append<quint16>(gif, 0);
    append<quint16>(gif, 0);
    append<quint16>(gif, 65535);
    append<quint16>(gif, 65535);
    gif += QByteArray::fromHex("00"
                               "02"
                               "0244"
                               "01"
                               "00"
                               "3b");
    return gif;
}

// Claims 10 billion pixels; the strip holds 4 × 100,000 zero bytes, deflated.
QByteArray tiffBomb() {
    // A hundred thousand pixels square in one deflated strip, of which a few rows are there.
    const quint32 side = 100000;
    const QByteArray strip = deflated(QByteArray(4 * side, '\0'));
    QByteArray tiff("II*\0", 4);
    append<quint32>(tiff, 8);
    const struct {
        quint16 Tag, Type;
        quint32 Value;
    } entries[] = {{256, 4, side}, {257, 4, side}, {258, 3, 8},
                   {259, 3, 8},    {262, 3, 1},    {273, 4, 0},
                   {277, 3, 1},    {278, 4, side}, {279, 4, quint32(strip.size())}};
    const quint16 count = sizeof entries / sizeof entries[0];
    // Header 8 bytes, count 2, 12 for each entry, 4 after them: with nine entries the strip starts
    // at 8 + 2 + 108 + 4 = 122.
    const quint32 dataAt = 8 + 2 + count * 12 + 4;
    append<quint16>(tiff, count);
    for (const auto& e : entries) {
        append<quint16>(tiff, e.Tag);
        append<quint16>(tiff, e.Type);
        append<quint32>(tiff, 1);
        // Type 3 values fill two bytes padded by two zeros; any other entry gets a 32-bit value,
        // and entry 273 gets the strip's offset instead of its listed 0.
        if (e.Type == 3) {
            append<quint16>(tiff, quint16(e.Value));
            append<quint16>(tiff, 0);
        } else {
            append<quint32>(tiff, e.Tag == 273 ? dataAt : e.Value);
        }
    }
    // A zero offset ends the directory chain, so the strip follows directly.
    append<quint32>(tiff, 0);
    return tiff + strip;
}

// The 14-byte file header and 40-byte info header make 54. The pixel array claims 40,000 × 40,000
// × 3 = 4.8 billion bytes, but only 4,096 bytes follow.
QByteArray bmpBomb() {
    const qint32 side = 40000;
    QByteArray bmp("BM");
    append<quint32>(bmp, 54 + 4096);
    append<quint32>(bmp, 0);
    append<quint32>(bmp, 54);
    append<quint32>(bmp, 40);
    append<qint32>(bmp, side);
    append<qint32>(bmp, side);
    append<quint16>(bmp, 1);
    append<quint16>(bmp, 24);
    // Six zero words complete the 40-byte info header after its 16 bytes of size, width, height,
    // planes and bit depth.
    for (int i = 0; i < 6; ++i)
        append<quint32>(bmp, 0);
    return bmp + QByteArray(4096, '\x40');
}

QByteArray jpegBomb() {
    // A real small JPEG whose frame header claims 65,000 pixels square.
    QByteArray jpeg = RealPicture(QStringLiteral("jpg"), 16, 16);
    // The two bytes at +5 and +7 from the marker hold the height and the width, as CostlyPicture
    // also writes them. Without the marker, the picture is returned unchanged.
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    if (frame >= 0) {
        qToBigEndian<quint16>(65000, jpeg.data() + frame + 5);
        qToBigEndian<quint16>(65000, jpeg.data() + frame + 7);
    }
    return jpeg;
}

// The last argument tells FreeImage the rows run top to bottom, as in a QImage. GIF needs a
// palette, so its 24-bit copy is quantised first. The result is empty when saving fails. The
// quantised bitmap is unloaded only when it differs from the 24-bit one.
QByteArray savedWithFreeImage(const QImage& image, FREE_IMAGE_FORMAT format) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(
        const_cast<BYTE*>(rgb.constBits()), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), 32,
        FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    FIBITMAP* full = FreeImage_ConvertTo24Bits(bitmap);
    FIBITMAP* out = format == FIF_GIF ? FreeImage_ColorQuantize(full, FIQ_WUQUANT) : full;
    FIMEMORY* memory = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD length = 0;
    QByteArray bytes;
    if (FreeImage_SaveToMemory(format, out, memory, 0) && FreeImage_AcquireMemory(memory, &data, &length))
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    FreeImage_CloseMemory(memory);
    if (out != full)
        FreeImage_Unload(out);
    FreeImage_Unload(full);
    FreeImage_Unload(bitmap);
    return bytes;
}

} // namespace

QByteArray RealPicture(const QString& extension, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, width, height);
    ramp.setColorAt(0, QColor(230, 40, 40));
    ramp.setColorAt(1, QColor(30, 60, 230));
    painter.fillRect(image.rect(), ramp);
    painter.end();
    if (extension == QLatin1String("tif"))
        return savedWithFreeImage(image, FIF_TIFF);
    if (extension == QLatin1String("gif"))
        return savedWithFreeImage(image, FIF_GIF);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt picks the writer by the upper-cased extension, for example "JPG" for "jpg".
    image.save(&buffer, extension.toUpper().toLatin1().constData());
    return bytes;
}

// Encodes only 64 × 64 pixels but claims width × height; each is cut to 16 bits, so 70,000 becomes
// 4,464.
QByteArray CostlyPicture(int width, int height) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    const qsizetype frame = jpeg.indexOf("\xff\xc2");
    if (frame >= 0) {
        qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
        qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    }
    return jpeg;
}

QByteArray PictureBomb(const QString& extension) {
    if (extension == QLatin1String("png"))
        return pngBomb();
    if (extension == QLatin1String("gif"))
        return gifBomb();
    if (extension == QLatin1String("tif"))
        return tiffBomb();
    if (extension == QLatin1String("bmp"))
        return bmpBomb();
    return jpegBomb();
}

// Three cases for each of the five formats, then five more, twenty in all.
QVector<PictureCase> PicturesWithoutThumbnail() {
    QVector<PictureCase> cases;
    for (const char* extension : kPictureExtensions) {
        const QString ext = QString::fromLatin1(extension);
        const QByteArray real = RealPicture(ext);
        cases.append({QStringLiteral("bomb.") + ext, PictureBomb(ext)});
        // The first twentieth of a real picture, so the file stops partway through.
        cases.append({QStringLiteral("short.") + ext, real.left(real.size() / 20)});
        QByteArray corrupt = real;
        // Overwrites 40 bytes from offset 4 with 0xff; the size stays the same, but the header
        // after its first bytes is broken.
        corrupt.replace(4, 40, QByteArray(40, '\xff'));
        cases.append({QStringLiteral("corrupt.") + ext, corrupt});
    }
    cases.append({QStringLiteral("png-named.jpg"), RealPicture(QStringLiteral("png"))});
    cases.append({QStringLiteral("jpeg-named.png"), RealPicture(QStringLiteral("jpg"))});
    cases.append({QStringLiteral("gif-named.tif"), RealPicture(QStringLiteral("gif"))});
    cases.append({QStringLiteral("bmp-named.gif"), RealPicture(QStringLiteral("bmp"))});
    // Six signature bytes followed by 200 zeros, under a .png name.
    cases.append({QStringLiteral("photoshop.png"), QByteArray("8BPS\0\1", 6) + QByteArray(200, '\0')});
    return cases;
}

} // namespace brv::test
