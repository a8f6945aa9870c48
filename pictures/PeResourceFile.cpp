/*
 * Finds and reads resources inside a Windows PE executable. open() checks the DOS and PE headers,
 * keeps the section table and notes where the resource tree starts. find() then walks the tree's
 * three levels (type, name, language), and load() reads the bytes of the resource it found. open()
 * must come first, because find() and load() rely on the state it sets: the file, its size, the
 * sections and the resource address. Every read is checked against the file's size and the
 * sections, so a damaged file gives an empty or absent answer rather than a read out of range.
 */
#include "PeResourceFile.h"

#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

namespace brv {

namespace {

constexpr qint64 kDosHeaderBytes = 64;
constexpr qsizetype kPeHeaderField = 0x3C;
const QByteArray kPeSignature("PE\0\0", 4);
constexpr qint64 kSignatureBytes = 4;
constexpr qint64 kFileHeaderBytes = 20;
constexpr qint64 kSectionBytes = 40;
constexpr quint16 kPe32 = 0x10B;
constexpr quint16 kPe32Plus = 0x20B;
constexpr quint32 kResourceTable = 2;
constexpr qint64 kTableEntryBytes = 8;
constexpr qint64 kDirectoryBytes = 16;
constexpr qint64 kEntryBytes = 8;
constexpr qint64 kDataEntryBytes = 16;
constexpr quint32 kHighBit = 0x80000000;

// Reads a little-endian T at byte offset at; each caller has already checked that bytes is long
// enough, through readAt's exact-length result or an explicit size test.
template <typename T> T le(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Only a non-empty run of ASCII digits counts, so "#" alone or "#12a" is taken as a string name.
bool isDecimal(const QString& digits) {
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Clearing first means a failed open leaves no sections or resource address from an earlier file;
// a file with no resource table still opens, with m_resourceRva left at 0.
bool PeResourceFile::open(const QString& path) {
    m_sections.clear();
    m_resourceRva = 0;
    m_file.setFileName(path);
    // Opening a pipe or a device would wait for a writer or read without end.
    if (!QFileInfo(path).isFile() || !m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();

    const QByteArray dos = readAt(0, kDosHeaderBytes);
    if (dos.size() != kDosHeaderBytes || !dos.startsWith("MZ"))
        return false;
    // readAt refuses an offset past the end, so a bad header offset ends in an empty header.
    const qint64 pe = le<quint32>(dos, kPeHeaderField);
    const QByteArray header = readAt(pe, kSignatureBytes + kFileHeaderBytes);
    if (!header.startsWith(kPeSignature))
        return false;
    // The section count and optional-header size are 16-bit fields at offsets 2 and 16 of the file
    // header.
    const qint64 sectionCount = le<quint16>(header, kSignatureBytes + 2);
    const qint64 optionalBytes = le<quint16>(header, kSignatureBytes + 16);
    const qint64 optionalAt = pe + kSignatureBytes + kFileHeaderBytes;
    const QByteArray optional = readAt(optionalAt, optionalBytes);
    if (optional.size() < 2)
        return false;
    const quint16 magic = le<quint16>(optional, 0);
    if (magic != kPe32 && magic != kPe32Plus)
        return false;
    // The section table directly follows the optional header.
    const QByteArray sections = readAt(optionalAt + optionalBytes, sectionCount * kSectionBytes);
    if (sections.size() != sectionCount * kSectionBytes)
        return false;

    // Each 40-byte entry holds VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at 16 and
    // PointerToRawData at 20; for example, virtual 0x1200 and raw 0x1000 give an extent of 0x1000.
    for (qsizetype at = 0; at < sections.size(); at += kSectionBytes) {
        const quint32 virtualSize = le<quint32>(sections, at + 8);
        const quint32 rawSize = le<quint32>(sections, at + 16);
        // Only bytes that are in the file and also in the section as loaded are the section's data.
        m_sections.append({le<quint32>(sections, at + 12),
                           virtualSize == 0 ? rawSize : std::min(virtualSize, rawSize),
                           le<quint32>(sections, at + 20)});
    }

    // NumberOfRvaAndSizes lies at 92 in PE32 and 108 in PE32+; the 8-byte data directories follow
    // it, and the resource entry is the third, so in PE32 it sits at 112.
    const qsizetype countAt = magic == kPe32 ? 92 : 108;
    const qsizetype resourceAt = countAt + 4 + kResourceTable * kTableEntryBytes;
    if (optional.size() >= resourceAt + kTableEntryBytes && le<quint32>(optional, countAt) > kResourceTable)
        m_resourceRva = le<quint32>(optional, resourceAt);
    return true;
}

// Comparing offset with m_size - length avoids overflow from offset + length; a short read gives
// an empty array, so callers test isEmpty alone.
QByteArray PeResourceFile::readAt(qint64 offset, qint64 length) {
    if (offset < 0 || length <= 0 || offset > m_size - length || !m_file.seek(offset))
        return {};
    QByteArray bytes = m_file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// The range must lie wholly inside one section and inside the file; for example, a section at VA
// 0x2000 with extent 0x1000 and raw pointer 0x400 maps rva 0x2010 to file offset 0x410.
std::optional<qint64> PeResourceFile::fileOffset(quint64 rva, quint64 length) const {
    for (const Section& s : m_sections) {
        if (rva < s.VirtualAddress || rva + length > quint64(s.VirtualAddress) + s.Extent)
            continue;
        const quint64 offset = s.RawPointer + (rva - s.VirtualAddress);
        if (offset + length <= quint64(m_size))
            return qint64(offset);
    }
    return std::nullopt;
}

// Every offset in the resource tree is relative to the start of the resource directory.
QByteArray PeResourceFile::readDirectory(quint64 offset, qint64 length) {
    if (m_resourceRva == 0)
        return {};
    const auto at = fileOffset(m_resourceRva + offset, quint64(length));
    return at ? readAt(*at, length) : QByteArray();
}

// Named entries sort before numbered ones. A name cannot be read gives nullopt, which ends the
// search.
std::optional<int> PeResourceFile::compareEntry(quint32 nameField, const Key& key) {
    const bool named = (nameField & kHighBit) != 0;
    if (named != key.Named)
        return named ? -1 : 1;
    if (!named)
        return nameField < key.Id ? -1 : nameField > key.Id ? 1 : 0;
    const quint32 at = nameField & ~kHighBit;
    const QByteArray length = readDirectory(at, 2);
    if (length.isEmpty())
        return std::nullopt;
    // A name is a 16-bit count of UTF-16 units followed by the units; both sides are upper-cased,
    // so the match ignores case.
    const qint64 units = le<quint16>(length, 0);
    const QByteArray text = units == 0 ? QByteArray() : readDirectory(at + 2, 2 * units);
    if (text.size() != 2 * units)
        return std::nullopt;
    QString name(qsizetype(units), Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        name[i] = QChar(le<quint16>(text, 2 * i));
    return name.toUpper().compare(key.Name, Qt::CaseSensitive);
}

// Binary search over the key's half of the entries: for example, with 2 named and 5 numbered
// entries, an Id key searches indexes 2 to 6.
std::optional<quint32> PeResourceFile::entryTarget(quint32 directory, const Key& key) {
    const QByteArray header = readDirectory(directory, kDirectoryBytes);
    if (header.isEmpty())
        return std::nullopt;
    const qint64 named = le<quint16>(header, 12);
    const qint64 numbered = le<quint16>(header, 14);
    qint64 low = key.Named ? 0 : named;
    qint64 high = key.Named ? named : named + numbered;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        const QByteArray entry =
            readDirectory(directory + kDirectoryBytes + middle * kEntryBytes, kEntryBytes);
        if (entry.isEmpty())
            return std::nullopt;
        const auto order = compareEntry(le<quint32>(entry, 0), key);
        if (!order)
            return std::nullopt;
        if (*order == 0)
            return le<quint32>(entry, 4);
        if (*order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

// At these levels a target without the high bit is a data entry, not a directory, so it is
// refused.
std::optional<quint32> PeResourceFile::subdirectory(quint32 directory, const Key& key) {
    const auto target = entryTarget(directory, key);
    if (!target || (*target & kHighBit) == 0)
        return std::nullopt;
    return *target & ~kHighBit;
}

std::optional<PeResourceFile::Resource> PeResourceFile::find(quint16 type, const QString& name) {
    Key typeKey;
    typeKey.Id = type;
    Key nameKey;
    const QString digits = name.mid(1);
    // "#123" selects id 123; "#70000" does not fit in 16 bits, so it is looked up as a string.
    if (name.startsWith(u'#') && isDecimal(digits) && digits.toUInt() <= 0xFFFF) {
        nameKey.Id = quint16(digits.toUInt());
    } else {
        nameKey.Named = true;
        nameKey.Name = name.toUpper();
    }
    const auto names = subdirectory(0, typeKey);
    const auto languages = names ? subdirectory(*names, nameKey) : std::nullopt;
    if (!languages)
        return std::nullopt;

    // Languages are in order, so the first is the neutral one when there is one.
    const QByteArray languageDirectory = readDirectory(*languages, kDirectoryBytes + kEntryBytes);
    // Only the header and the first entry are read; a directory with no entries gives nullopt.
    if (languageDirectory.isEmpty() ||
        le<quint16>(languageDirectory, 12) + le<quint16>(languageDirectory, 14) == 0)
        return std::nullopt;
    const quint32 target = le<quint32>(languageDirectory, kDirectoryBytes + 4);
    if (target & kHighBit)
        return std::nullopt;
    // A data entry holds the data's RVA at offset 0 and its size at offset 4.
    const QByteArray data = readDirectory(target, kDataEntryBytes);
    if (data.isEmpty())
        return std::nullopt;
    return Resource{le<quint32>(data, 0), le<quint32>(data, 4)};
}

std::optional<QByteArray> PeResourceFile::load(const Resource& resource) {
    const auto at = fileOffset(resource.DataRva, resource.Size);
    if (!at)
        return std::nullopt;
    // readAt gives empty for zero length, so a zero-size resource is answered here as present but
    // empty rather than as missing.
    if (resource.Size == 0)
        return QByteArray();
    QByteArray bytes = readAt(*at, resource.Size);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace brv
