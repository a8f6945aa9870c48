/*
 * Holds an icon file as its directory entries plus the raw bytes of each image, and reads, edits,
 * renders and saves them. An image is either PNG data or a bitmap made of a 40-byte info header, a
 * colour table, bottom-up colour scan lines and a 1-bit mask. layoutOf derives every offset from
 * that header and guards all pixel access in renderPart, copyIntoPart and SetIconFromBitmap. Image
 * numbers are one-based and index entries and bytes at image - 1. AddImage and RemoveImage keep
 * directory offsets in step, and SaveIcon recomputes them before writing.
 */
#include "cFileIcon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QtEndian>
#include <array>
#include <limits>

namespace brv {

namespace {

// The colour table starts directly after this header, and offsets 4, 8, 12, 14 and 32 inside it
// are read as width, doubled height, planes, bit count and used colours.
constexpr qsizetype kInfoHeaderBytes = 40;
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The sixteen standard colours as red, green, blue.
constexpr std::array<std::array<quint8, 3>, 16> kStandardColours = {{{0, 0, 0},
                                                                     {0, 128, 0},
                                                                     {0, 128, 128},
                                                                     {128, 0, 0},
                                                                     {128, 0, 128},
                                                                     {128, 128, 0},
                                                                     {0, 0, 128},
                                                                     {192, 192, 192},
                                                                     {128, 128, 128},
                                                                     {0, 0, 255},
                                                                     {0, 255, 0},
                                                                     {0, 255, 255},
                                                                     {255, 0, 0},
                                                                     {255, 0, 255},
                                                                     {255, 255, 0},
                                                                     {255, 255, 255}}};
// Five levels per channel give 125 cube colours; with the 16 standard ones, the 8-bit table fills
// 141 of its 256 entries and standardTable zeroes the rest.
constexpr std::array<quint8, 5> kCubeLevels = {0, 51, 102, 153, 204};

// Bytes of one scan line of that many bits, rounded up to whole 32-bit words.
qint64 scanLineBytes(qint64 bits) {
    // For example, width 5 at 4 bits is 20 bits, giving (20 + 31) / 32 * 4 = 4 bytes; width 33 at
    // 1 bit gives 8 bytes.
    return (bits + 31) / 32 * 4;
}

bool supportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// These are the table sizes used when the header's used-colours field is zero; depths above 8 bits
// carry no table.
int defaultTableEntries(int bits) {
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// There is no bounds check here, so callers must make sure that at + sizeof(T) lies within bytes,
// as layoutOf and ImageBitCount do by checking the header length first.
template <typename T> T readLe(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

template <typename T> void writeLe(QByteArray& bytes, qsizetype at, T value) {
    qToLittleEndian<T>(value, bytes.data() + at);
}

template <typename T> void appendLe(QByteArray& bytes, T value) {
    const qsizetype at = bytes.size();
    bytes.resize(at + qsizetype(sizeof(T)));
    writeLe<T>(bytes, at, value);
}

// Table entries are stored blue, green, red and then a zero byte, four bytes each.
void appendColour(QByteArray& table, quint8 red, quint8 green, quint8 blue) {
    table.append(char(blue)).append(char(green)).append(char(red)).append('\0');
}

QByteArray standardTable(int bits) {
    QByteArray table;
    if (bits == 1) {
        appendColour(table, 0, 0, 0);
        appendColour(table, 255, 255, 255);
        return table;
    }
    if (bits == 4 || bits == 8) {
        for (const auto& c : kStandardColours)
            appendColour(table, c[0], c[1], c[2]);
    }
    if (bits == 8) {
        for (quint8 r : kCubeLevels)
            for (quint8 g : kCubeLevels)
                for (quint8 b : kCubeLevels)
                    appendColour(table, r, g, b);
    }
    // Pads the table to 2^bits four-byte entries: 8 bytes at 1 bit, 64 at 4 bits and 1024 at 8
    // bits; 16 bits and above get an empty table.
    table.resize(bits <= 8 ? (qsizetype(1) << bits) * 4 : 0, '\0');
    return table;
}

// Names the source of an Error; with no application object it reads the /proc/self/exe link
// instead.
QString programName() {
    const QString exe = QCoreApplication::instance()
                            ? QCoreApplication::applicationFilePath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(exe).completeBaseName();
}

QRgb tableColour(const QByteArray& bytes, qsizetype tableAt, int entries, int index) {
    // An index past the table's entries reads as black instead of reading beyond the table.
    if (index >= entries)
        return qRgb(0, 0, 0);
    const qsizetype at = tableAt + qsizetype(index) * 4;
    return qRgb(quint8(bytes[at + 2]), quint8(bytes[at + 1]), quint8(bytes[at]));
}

// Searches for the smallest squared RGB distance; on a tie the lower index stays, since only a
// strictly smaller distance replaces it. For example, (250,250,250) against the 1-bit table is
// 187500 from black and 75 from white, so it gives 1.
int nearestIndex(const QByteArray& bytes, qsizetype tableAt, int entries, QRgb colour) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < entries; ++i) {
        const QRgb c = tableColour(bytes, tableAt, entries, i);
        const int dr = qRed(c) - qRed(colour);
        const int dg = qGreen(c) - qGreen(colour);
        const int db = qBlue(c) - qBlue(colour);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The index of a pixel in a scan line of 1, 4 or 8 bits.
int indexAt(const uchar* row, int x, int bits) {
    // Pixels are packed from the high bits down. For example, at 4 bits and x 3, perByte is 2 and
    // shift is 8 - 4 * 2 = 0, so the pixel is the low nibble of row[1].
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1 << bits) - 1);
}

void setIndexAt(uchar* row, int x, int bits, int index) {
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    // The old bits are cleared before the index is or-ed in, and an index wider than bits is cut
    // to fit.
    const int mask = ((1 << bits) - 1) << shift;
    row[x / perByte] = uchar((row[x / perByte] & ~mask) | ((index << shift) & mask));
}

quint8 expand5(int v) {
    // Widens a 5-bit channel to 8 bits by repeating its top bits, so 31 gives 255 and 16 gives
    // 132.
    return quint8((v << 3) | (v >> 2));
}

} // namespace

cFileIcon::Error::Error(ErrorNumber number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number),
      m_source(programName() + QStringLiteral(".cFileIcon")), m_description(description) {}

// m_fileName is kept, so a later SaveIcon without a path still writes to the same file.
void cFileIcon::clear() {
    m_resourceId.clear();
    m_reserved = 0;
    m_type = 0;
    m_entries.clear();
    m_images.clear();
}

int cFileIcon::ImageWidth(int image) const {
    return valid(image) ? m_entries[image - 1].width : 0;
}

int cFileIcon::ImageHeight(int image) const {
    return valid(image) ? m_entries[image - 1].height : 0;
}

int cFileIcon::ImageBitCount(int image) const {
    if (!valid(image) || m_images[image - 1].size() < kInfoHeaderBytes)
        return 0;
    // Read from the image's own header rather than from its directory entry.
    return readLe<quint16>(m_images[image - 1], 14);
}

qint64 cFileIcon::ImageSize(int image) const {
    return valid(image) ? m_entries[image - 1].bytesInRes : 0;
}

std::optional<cFileIcon::Layout> cFileIcon::layoutOf(int image) const {
    if (!valid(image))
        return std::nullopt;
    const QByteArray& bytes = m_images[image - 1];
    if (bytes.size() < kInfoHeaderBytes || bytes.startsWith(kPngSignature))
        return std::nullopt;
    Layout l;
    l.width = readLe<qint32>(bytes, 4);
    // The stored height counts the colour and mask rows together, so it is halved.
    l.height = readLe<qint32>(bytes, 8) / 2;
    l.bits = readLe<quint16>(bytes, 14);
    const int planes = readLe<quint16>(bytes, 12);
    const quint32 used = readLe<quint32>(bytes, 32);
    // Rejects planes other than 1, unsupported depths and tables over 256 entries, and the size
    // check below rejects any image too short to hold every mask row, so pixel access later stays
    // within bytes.
    if (l.width <= 0 || l.height <= 0 || l.width > 0x10000 || l.height > 0x10000 || planes != 1 ||
        !supportedDepth(l.bits) || used > 256)
        return std::nullopt;
    l.tableEntries = used != 0 ? int(used) : defaultTableEntries(l.bits);
    l.colourOffset = kInfoHeaderBytes + qsizetype(l.tableEntries) * 4;
    l.colourRowBytes = scanLineBytes(qint64(l.width) * l.bits);
    // For 16×16 at 4 bits with used 0, this gives 16 entries, colour at 104 with 8-byte rows, mask
    // at 232 with 4-byte rows, and needs 296 bytes.
    l.maskOffset = l.colourOffset + l.height * l.colourRowBytes;
    l.maskRowBytes = scanLineBytes(l.width);
    if (l.maskOffset + l.height * l.maskRowBytes > bytes.size())
        return std::nullopt;
    return l;
}

bool cFileIcon::copyIntoPart(int image, Part part, const QByteArray& bits) {
    const auto l = layoutOf(image);
    if (!l)
        return false;
    const qsizetype offset = part == Part::Colour ? l->colourOffset : l->maskOffset;
    const qsizetype length = l->height * (part == Part::Colour ? l->colourRowBytes : l->maskRowBytes);
    if (bits.size() < length)
        return false;
    // Overwrites the part in place with the first height × row-bytes of bits, so the image size
    // never changes and any extra bytes are ignored.
    m_images[image - 1].replace(offset, length, bits.constData(), length);
    return true;
}

void cFileIcon::RemoveImage(int image) {
    // With fewer than two images, the icon is emptied whatever number is given.
    if (ImageCount() < 2) {
        m_entries.clear();
        m_images.clear();
        return;
    }
    if (!valid(image))
        return;
    const quint32 removed = m_entries[image - 1].bytesInRes;
    // Images after the removed one move down by its size, and then every entry moves down by one
    // directory entry, since the directory has shrunk.
    for (int i = image; i < ImageCount(); ++i)
        m_entries[i].imageOffset -= removed;
    m_entries.removeAt(image - 1);
    m_images.removeAt(image - 1);
    for (DirEntry& e : m_entries)
        e.imageOffset -= kEntryBytes;
}

int cFileIcon::IconIndex(int width, int height, int bitCount) const {
    for (int i = 0; i < ImageCount(); ++i) {
        const DirEntry& e = m_entries[i];
        // Directory sides are single bytes, so the requested sides are truncated the same way
        // before comparing; the first match is returned.
        if (e.width == quint8(width) && e.height == quint8(height) && e.bitCount == bitCount)
            return i + 1;
    }
    return 0;
}

int cFileIcon::AddImage(int width, int height, int bitCount) {
    // Returns 0 for sizes or depths it refuses, throws IconExists for a duplicate size and depth,
    // and otherwise returns the new image's number.
    if (width < 1 || width > kMaxIconSide || height < 1 || height > kMaxIconSide || !supportedDepth(bitCount))
        return 0;
    if (IconIndex(width, height, bitCount) != 0)
        throw Error(ErrorNumber::IconExists, QStringLiteral("Icon already exists."));

    const QByteArray table = standardTable(bitCount);
    DirEntry entry;
    entry.width = quint8(width);
    entry.height = quint8(height);
    entry.colorCount = bitCount == 1 ? 2 : bitCount == 4 ? 16 : 0;
    entry.planes = 1;
    entry.bitCount = quint16(bitCount);
    // The header, the standard table, and the colour and mask rows: 32×32 at 8 bits gives 40 +
    // 1024 + 1024 + 128 = 2216 bytes.
    entry.bytesInRes =
        quint32(kInfoHeaderBytes + table.size() + height * scanLineBytes(qint64(width) * bitCount) +
                height * scanLineBytes(width));
    // Every existing image shifts back by one directory entry because the directory grows, and the
    // new image goes after the last one.
    for (DirEntry& e : m_entries)
        e.imageOffset += kEntryBytes;
    entry.imageOffset = m_entries.isEmpty() ? quint32(kHeaderBytes + kEntryBytes)
                                            : m_entries.last().imageOffset + m_entries.last().bytesInRes;

    QByteArray bytes(entry.bytesInRes, '\0');
    writeLe<quint32>(bytes, 0, quint32(kInfoHeaderBytes));
    writeLe<qint32>(bytes, 4, width);
    // The height is stored doubled to cover the mask rows, as layoutOf expects.
    writeLe<qint32>(bytes, 8, 2 * height);
    writeLe<quint16>(bytes, 12, 1);
    writeLe<quint16>(bytes, 14, quint16(bitCount));
    bytes.replace(kInfoHeaderBytes, table.size(), table);

    m_entries.append(entry);
    m_images.append(bytes);
    m_type = kIconType;
    return ImageCount();
}

QByteArray cFileIcon::GetPalette(int image) const {
    if (!valid(image) || m_entries[image - 1].bitCount > 8)
        return {};
    // Returns the full 2^bits table even when the header's used count is smaller; mid gives less
    // when the image is shorter.
    return m_images[image - 1].mid(kInfoHeaderBytes, (qsizetype(1) << m_entries[image - 1].bitCount) * 4);
}

void cFileIcon::SetPalette(int image, const QByteArray& palette) {
    if (!valid(image) || m_entries[image - 1].bitCount > 8)
        return;
    QByteArray& bytes = m_images[image - 1];
    // Copies at most one full table, the length of palette, and what the image holds past the
    // header, so a short palette changes only the leading entries.
    const qsizetype length = std::min({(qsizetype(1) << m_entries[image - 1].bitCount) * 4, palette.size(),
                                       bytes.size() - kInfoHeaderBytes});
    if (length > 0)
        bytes.replace(kInfoHeaderBytes, length, palette.constData(), length);
}

bool cFileIcon::SaveIcon(const QString& path) {
    if (path.isEmpty() && m_fileName.isEmpty())
        throw Error(ErrorNumber::NoFileName, QStringLiteral("No filename specified."));
    if (m_entries.isEmpty())
        throw Error(ErrorNumber::SaveFailed, QStringLiteral("Icon contains no images."));
    // A given path replaces the remembered name for this and later saves.
    if (!path.isEmpty())
        m_fileName = path;

    // Images are written back to back in directory order, so the offsets are made to say exactly that;
    // a loaded file may have kept its images elsewhere.
    quint32 offset = quint32(kHeaderBytes + kEntryBytes * m_entries.size());
    for (DirEntry& e : m_entries) {
        e.imageOffset = offset;
        offset += e.bytesInRes;
    }

    QByteArray out;
    appendLe<quint16>(out, m_reserved);
    appendLe<quint16>(out, m_type);
    appendLe<quint16>(out, quint16(m_entries.size()));
    for (const DirEntry& e : m_entries) {
        out.append(char(e.width)).append(char(e.height)).append(char(e.colorCount)).append(char(e.reserved));
        appendLe<quint16>(out, e.planes);
        appendLe<quint16>(out, e.bitCount);
        appendLe<quint32>(out, e.bytesInRes);
        appendLe<quint32>(out, e.imageOffset);
    }
    // Each image is cut to its directory size, so no bytes past bytesInRes are written.
    for (int i = 0; i < ImageCount(); ++i)
        out.append(m_images[i].left(m_entries[i].bytesInRes));

    // QSaveFile replaces the file only on commit, so a failed save leaves the previous file in
    // place.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(ErrorNumber::SaveFailed, QStringLiteral("Couldn't open file for writing."));
    if (file.write(out) != out.size() || !file.commit()) {
        file.cancelWriting();
        throw Error(ErrorNumber::WriteFailed, QStringLiteral("General failure writing icon."));
    }
    return true;
}

QImage cFileIcon::renderPart(int image, Part part) const {
    const auto l = layoutOf(image);
    if (!l)
        return {};
    const QByteArray& bytes = m_images[image - 1];
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // The mask renders as opaque black and white; the colour part uses ARGB32, so the alpha bytes
    // of a 32-bit image survive.
    QImage out(l->width, l->height, part == Part::Mask ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < l->height; ++y) {
        // Scan lines are stored bottom up.
        const int stored = l->height - 1 - y;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (part == Part::Mask) {
            const uchar* row = data + l->maskOffset + stored * l->maskRowBytes;
            for (int x = 0; x < l->width; ++x)
                line[x] = indexAt(row, x, 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            continue;
        }
        const uchar* row = data + l->colourOffset + stored * l->colourRowBytes;
        for (int x = 0; x < l->width; ++x) {
            switch (l->bits) {
            case 16: {
                // A 16-bit pixel holds five bits each of red, green and blue from bit 10 down; the
                // top bit is ignored.
                const int v = qFromLittleEndian<quint16>(row + 2 * x);
                line[x] = qRgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            case 32:
                line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                break;
            default:
                line[x] = tableColour(bytes, kInfoHeaderBytes, l->tableEntries, indexAt(row, x, l->bits));
            }
        }
    }
    return out;
}

QImage cFileIcon::IconPicture(int image) const {
    // PNG images are decoded whole; any other image combines its rendered colour and mask.
    if (valid(image) && m_images[image - 1].startsWith(kPngSignature))
        return QImage::fromData(m_images[image - 1], "PNG");
    QImage colour = renderPart(image, Part::Colour);
    const QImage mask = renderPart(image, Part::Mask);
    if (colour.isNull())
        return {};
    // A 32-bit image that carries alpha values uses them; every other image takes its mask.
    bool hasAlpha = false;
    // layoutOf cannot be empty here, because colour was rendered through it. A 32-bit image whose
    // alpha bytes are all zero falls back to its mask.
    if (layoutOf(image)->bits == 32) {
        for (int y = 0; y < colour.height() && !hasAlpha; ++y)
            for (int x = 0; x < colour.width() && !hasAlpha; ++x)
                hasAlpha = qAlpha(colour.pixel(x, y)) != 0;
    }
    for (int y = 0; y < colour.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) {
            const bool transparent = hasAlpha ? qAlpha(line[x]) == 0 : qRed(mask.pixel(x, y)) != 0;
            // Transparent pixels become fully clear black; the others keep their colour with their
            // own alpha, or with 255.
            line[x] = transparent ? qRgba(0, 0, 0, 0)
                                  : qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                                          hasAlpha ? qAlpha(line[x]) : 255);
        }
    }
    return colour;
}

QIcon cFileIcon::IconHandle(int image) const {
    // Pixmaps, and icons made of them, exist only where a GUI application runs.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QImage picture = IconPicture(image);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

void cFileIcon::DrawIconImage(QPainter& painter, int image, Part part, int x, int y, int width, int height,
                              QPainter::CompositionMode mode) const {
    // Colour loses its alpha through RGB32; a width or height of 0 uses the image's own, and the
    // painter's composition mode is put back afterwards.
    QImage picture = renderPart(image, part);
    if (picture.isNull())
        return;
    if (part == Part::Colour)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const QRect target(x, y, width == 0 ? picture.width() : width, height == 0 ? picture.height() : height);
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(mode);
    painter.drawImage(target, picture);
    painter.setCompositionMode(previous);
}

void cFileIcon::SetIconFromBitmap(const QImage& surface, int image, int x, int y,
                                  std::optional<QRgb> transparent, const QImage* mask) {
    // Fills an existing bitmap image from a region of surface starting at x, y. Pixels outside the
    // surface read as black. The transparent colour defaults to the pixel at x, y.
    const auto l = layoutOf(image);
    if (!l)
        return;
    const QImage source = surface.convertToFormat(QImage::Format_RGB32);
    auto pixelOf = [](const QImage& img, int px, int py) {
        return img.valid(px, py) ? img.pixel(px, py) & RGB_MASK : qRgb(0, 0, 0);
    };
    const QRgb key = transparent ? *transparent & RGB_MASK : pixelOf(source, x, y);
    const QImage maskSource = mask ? mask->convertToFormat(QImage::Format_RGB32) : QImage();

    QByteArray& bytes = m_images[image - 1];
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    for (int row = 0; row < l->height; ++row) {
        const int stored = l->height - 1 - row;
        uchar* colourRow = data + l->colourOffset + stored * l->colourRowBytes;
        uchar* maskRow = data + l->maskOffset + stored * l->maskRowBytes;
        for (int col = 0; col < l->width; ++col) {
            const QRgb pixel = pixelOf(source, x + col, y + row);
            // With a mask given, only white is opaque; without one, any pixel that differs from
            // the key is opaque.
            const bool opaque =
                mask ? pixelOf(maskSource, x + col, y + row) == (qRgb(255, 255, 255) & RGB_MASK)
                     : pixel != key;
            // Transparent pixels are stored as black, with their mask bit set to 1.
            const QRgb colour = opaque ? pixel : qRgb(0, 0, 0);
            setIndexAt(maskRow, col, 1, opaque ? 0 : 1);
            switch (l->bits) {
            case 16:
                // Keeps the top five bits of each channel, so white becomes 0x7FFF.
                qToLittleEndian<quint16>(quint16(((qRed(colour) >> 3) << 10) | ((qGreen(colour) >> 3) << 5) |
                                                 (qBlue(colour) >> 3)),
                                         colourRow + 2 * col);
                break;
            case 24:
            case 32: {
                uchar* p = colourRow + (l->bits / 8) * col;
                p[0] = uchar(qBlue(colour));
                p[1] = uchar(qGreen(colour));
                p[2] = uchar(qRed(colour));
                // The alpha byte is written as zero, so IconPicture takes the mask for such an
                // image.
                if (l->bits == 32)
                    p[3] = 0;
                break;
            }
            default:
                // Indexed depths store the nearest table colour, searching every entry for each
                // pixel.
                setIndexAt(colourRow, col, l->bits,
                           nearestIndex(bytes, kInfoHeaderBytes, l->tableEntries, colour));
            }
        }
    }
}

} // namespace brv
