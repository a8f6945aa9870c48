// Reading icons: icon files, and group icons out of Windows executables.
#include "PeResourceFile.h"
#include "cFileIcon.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace brv {

namespace {

// An entry of a group resource: the first 12 bytes of an icon file's entry, then the image's icon number.
constexpr qsizetype kGroupEntryBytes = 14;

// Reads a little-endian T starting at byte at; no bound is checked here, so the caller must ensure
// that sizeof(T) bytes lie there.
template <typename T> T readLe(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// The lookup name of a numbered resource: number 7 gives "#7", the same form LoadIconFromEXE
// builds for a numbered group.
QString iconResourceName(quint16 number) {
    return QStringLiteral("#") + QString::number(number);
}

} // namespace

// Bytes 0 to 3 are single bytes, so a side of 256, stored as 0, reads back as 0; bytes 4 to 11 are
// little-endian. The caller sets imageOffset, since bytes 12 on hold an offset in a file entry but
// an icon number in a group entry. Needs 12 bytes from at.
cFileIcon::DirEntry cFileIcon::entryAt(const QByteArray& bytes, qsizetype at) {
    DirEntry e;
    e.width = quint8(bytes[at]);
    e.height = quint8(bytes[at + 1]);
    e.colorCount = quint8(bytes[at + 2]);
    e.reserved = quint8(bytes[at + 3]);
    e.planes = readLe<quint16>(bytes, at + 4);
    e.bitCount = readLe<quint16>(bytes, at + 6);
    e.bytesInRes = readLe<quint32>(bytes, at + 8);
    return e;
}

// Reads only the header and the directory, never the images, so even a large file is checked
// cheaply.
bool cFileIcon::IsAnIconFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() != kHeaderBytes || readLe<quint16>(header, 0) != 0 ||
        readLe<quint16>(header, 2) != kIconType)
        return false;
    const int count = readLe<quint16>(header, 4);
    if (count < 1 || count > kMaxIconSide)
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = file.read(kEntryBytes);
        if (entry.size() != kEntryBytes)
            return false;
        // Widened to 64 bits so the sum of two 32-bit fields cannot wrap: 0xFFFFFFFF plus 2 stays
        // larger than any file instead of becoming 1.
        const qint64 bytes = readLe<quint32>(entry, 8);
        const qint64 offset = readLe<quint32>(entry, 12);
        if (offset + bytes > file.size())
            return false;
    }
    return true;
}

// The model is cleared and the name set before the file is opened, so after a failed load the
// model is empty while fileName() still names the path tried. Entries and images go into locals
// and are stored only at the end, so a thrown LoadFailed leaves nothing half filled.
bool cFileIcon::LoadIcon(const QString& path) {
    clear();
    m_fileName = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() != kHeaderBytes)
        return false;
    const quint16 reserved = readLe<quint16>(header, 0);
    const quint16 type = readLe<quint16>(header, 2);
    // Read as signed, so a count of 0x8000 or more is negative and refused by count <= 0.
    const qint16 count = readLe<qint16>(header, 4);
    if (reserved != 0 || type != kIconType || count <= 0)
        return false;

    const QString prefix = QStringLiteral("Failed to load icon: ");
    QVector<DirEntry> entries;
    for (int i = 0; i < count; ++i) {
        const QByteArray raw = file.read(kEntryBytes);
        if (raw.size() != kEntryBytes)
            throw Error(ErrorNumber::LoadFailed, prefix + QStringLiteral("Icon Directory Array is Corrupt."));
        DirEntry e = entryAt(raw, 0);
        // The file entry's last four bytes hold the offset that entryAt leaves at 0.
        e.imageOffset = readLe<quint32>(raw, 12);
        entries.append(e);
    }
    QVector<QByteArray> images;
    for (const DirEntry& e : entries) {
        // Checked against the length first, so a damaged entry cannot ask for gigabytes.
        const bool fits = qint64(e.imageOffset) + e.bytesInRes <= file.size();
        QByteArray bytes;
        // A failed seek leaves bytes empty, which fails the size test below unless the entry's
        // length is 0.
        if (fits && file.seek(e.imageOffset))
            bytes = file.read(e.bytesInRes);
        if (!fits || bytes.size() != qsizetype(e.bytesInRes))
            throw Error(ErrorNumber::LoadFailed, prefix + QStringLiteral("Icon Images Array is Corrupt."));
        images.append(bytes);
    }
    m_reserved = reserved;
    m_type = type;
    m_entries = entries;
    m_images = images;
    return true;
}

// Images are laid out one after another behind a directory of icon-file entries, so the loaded
// model has the layout of an icon file. The model is cleared first, so a throw leaves it empty.
// The id is stored before the lookup, so ResourceID() names the group even when it is not found.
bool cFileIcon::LoadIconFromEXE(const QString& path, qint32 id, const QString& name) {
    clear();
    m_fileName = path;
    PeResourceFile exe;
    if (!exe.open(path))
        throw Error(ErrorNumber::LibraryNotLoaded, QStringLiteral("Can't load library."));

    // A nonzero id wins over the name: id 5 looks up "#5".
    m_resourceId = id != 0 ? QVariant(id) : QVariant(name);
    const auto group =
        exe.find(PeResourceFile::kGroupIconType, id != 0 ? QStringLiteral("#%1").arg(id) : name);
    if (!group)
        throw Error(ErrorNumber::ResourceNotFound, QStringLiteral("Can't find resource."));
    const std::optional<QByteArray> directory = exe.load(*group);
    const bool hasHeader = directory && directory->size() >= kHeaderBytes;
    const qint16 count = hasHeader ? readLe<qint16>(*directory, 4) : 0;
    // A group of 3 entries needs 6 + 3 * 14 = 48 bytes; a negative count passes this test as zero
    // entries and then returns false below, like an empty group.
    if (!hasHeader || directory->size() < kHeaderBytes + std::max<qsizetype>(count, 0) * kGroupEntryBytes)
        throw Error(ErrorNumber::ResourceNotLoaded, QStringLiteral("Can't load resource."));
    if (count <= 0)
        return false;

    // Each image is a resource of its own in the file, so together they are never longer than the file: a
    // group that names one image over and over is refused before it can make an icon far larger. An icon
    // file's offsets are 32-bit.
    const qint64 directoryBytes = kHeaderBytes + kEntryBytes * count;
    // For 2 images the directory takes 6 + 2 * 16 = 38 bytes, so the images may add up to the
    // file's size, or to 0xFFFFFFFF - 38 if that is smaller.
    const qint64 budget = std::min<qint64>(exe.size(), std::numeric_limits<quint32>::max() - directoryBytes);
    const auto unread = [] {
        return Error(ErrorNumber::BitsNotRead, QStringLiteral("Failed to read bitmap bits from resource."));
    };
    qint64 total = 0;
    QVector<DirEntry> entries;
    QVector<QByteArray> images;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = kHeaderBytes + i * kGroupEntryBytes;
        DirEntry e = entryAt(*directory, at);
        // Offsets accumulate: behind a 38-byte directory, images of 1128 and 2216 bytes start at
        // 38 and at 1166.
        e.imageOffset = quint32(directoryBytes + total);
        // Added before the check below, so the budget counts this image too.
        total += e.bytesInRes;
        const auto icon =
            exe.find(PeResourceFile::kIconType, iconResourceName(readLe<quint16>(*directory, at + 12)));
        // The size is compared with the group's entry before anything is loaded, so no image is
        // kept whose length disagrees with its directory entry.
        if (!icon || icon->Size < 1 || icon->Size != e.bytesInRes || total > budget)
            throw unread();
        const std::optional<QByteArray> bytes = exe.load(*icon);
        if (!bytes)
            throw unread();
        entries.append(e);
        images.append(*bytes);
    }
    m_reserved = readLe<quint16>(*directory, 0);
    m_type = readLe<quint16>(*directory, 2);
    m_entries = entries;
    m_images = images;
    return true;
}

} // namespace brv
