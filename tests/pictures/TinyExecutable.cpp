/*
 * Builds a minimal PE executable in memory whose only section holds a resource tree, for tests
 * that read or damage resources. The resources are first grouped into a sorted map by type, name
 * and language. Sizes are then summed level by level to give every directory, data entry, name
 * string and data block its offset. A second pass writes the tree at those offsets, and then the
 * headers and the section table are put before it. The recorded offsets are finally shifted to
 * file positions, so tests can index Bytes with them directly.
 */
#include "TinyExecutable.h"

#include <QtEndian>
#include <algorithm>
#include <map>
#include <tuple>

namespace brv::test {

namespace {

// Set in an entry's second field, the top bit marks the offset as one of a subdirectory. Set in
// the first field, the same bit marks an offset to a name string.
constexpr quint32 kSubdirectory = 0x80000000;
constexpr quint32 kNamed = 0x80000000;
constexpr quint16 kIconType = 3;
constexpr quint16 kGroupIconType = 14;

// Writes value little-endian in place at the given offset, which must already lie inside bytes.
template <typename T> void put(QByteArray& bytes, qsizetype at, T value) {
    qToLittleEndian<T>(value, bytes.data() + at);
}

// A resource name in the order resource compilers write them: names first, upper-cased, then numbers.
struct NameKey {
    bool Numbered = false;
    QString Name;
    quint16 Id = 0;
    // False sorts before true, so named entries come before numbered ones, each group in its own
    // order.
    bool operator<(const NameKey& o) const {
        return std::tie(Numbered, Name, Id) < std::tie(o.Numbered, o.Name, o.Id);
    }
};

// "#7" becomes number 7, and text that does not parse as a number gives 0. Names are upper-cased,
// so "a" and "A" become one key.
NameKey keyOf(const QString& name) {
    if (name.startsWith(u'#'))
        return {true, {}, name.mid(1).toUShort()};
    return {false, name.toUpper(), 0};
}

// Only the two entry counts at offsets 12 and 14 are set; the header's other fields stay zero.
void writeDirectory(QByteArray& section, qsizetype at, qsizetype named, qsizetype numbered) {
    put<quint16>(section, at + 12, quint16(named));
    put<quint16>(section, at + 14, quint16(numbered));
}

} // namespace

TinyExecutable::TinyExecutable(const QVector<TinyResource>& resources, bool pe32Plus) {
    using Languages = std::map<quint16, QByteArray>;
    std::map<quint16, std::map<NameKey, Languages>> tree;
    for (const TinyResource& r : resources)
        tree[r.Type][keyOf(r.Name)][r.Language] = r.Bytes;
    const auto pathOf = [](quint16 type, const NameKey& name) {
        return QStringLiteral("%1/%2").arg(type).arg(name.Numbered ? QStringLiteral("#%1").arg(name.Id)
                                                                   : name.Name);
    };

    // The section's layout: the directories level by level, the data entries, the names, the data.
    qsizetype size = 16 + 8 * qsizetype(tree.size());
    for (const auto& [type, names] : tree) {
        DirectoryAt[QString::number(type)] = size;
        size += 16 + 8 * qsizetype(names.size());
    }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            DirectoryAt[pathOf(type, name)] = size;
            size += 16 + 8 * qsizetype(languages.size());
        }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& language : languages) {
                DataEntryAt[pathOf(type, name) + QStringLiteral("/%1").arg(language.first)] = size;
                size += 16;
            }
    QMap<QString, qsizetype> nameAt;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            if (!name.Numbered) {
                nameAt[pathOf(type, name)] = size;
                // A length word followed by UTF-16 units, with no terminator.
                size += 2 + 2 * name.Name.size();
            }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& [language, bytes] : languages) {
                // Each data block starts on a 4-byte boundary.
                size = (size + 3) / 4 * 4;
                DataAt[pathOf(type, name) + QStringLiteral("/%1").arg(language)] = size;
                size += bytes.size();
            }

    QByteArray section(size, '\0');
    // Type keys are all numbers, so the root has only numbered entries.
    writeDirectory(section, 0, 0, qsizetype(tree.size()));
    qsizetype typeEntry = 16;
    for (const auto& [type, names] : tree) {
        const QString typePath = QString::number(type);
        put<quint32>(section, typeEntry, type);
        put<quint32>(section, typeEntry + 4, kSubdirectory | quint32(DirectoryAt[typePath]));
        EntryAt[typePath] = typeEntry;
        typeEntry += 8;

        const qsizetype named =
            std::count_if(names.begin(), names.end(), [](const auto& n) { return !n.first.Numbered; });
        writeDirectory(section, DirectoryAt[typePath], named, qsizetype(names.size()) - named);
        qsizetype nameEntry = DirectoryAt[typePath] + 16;
        for (const auto& [name, languages] : names) {
            const QString path = pathOf(type, name);
            if (!name.Numbered) {
                put<quint16>(section, nameAt[path], quint16(name.Name.size()));
                for (qsizetype i = 0; i < name.Name.size(); ++i)
                    put<quint16>(section, nameAt[path] + 2 + 2 * i, name.Name[i].unicode());
            }
            // A numbered entry carries its id. A named one carries the name's offset in the
            // section, flagged with kNamed.
            put<quint32>(section, nameEntry, name.Numbered ? name.Id : kNamed | quint32(nameAt[path]));
            put<quint32>(section, nameEntry + 4, kSubdirectory | quint32(DirectoryAt[path]));
            EntryAt[path] = nameEntry;
            nameEntry += 8;

            writeDirectory(section, DirectoryAt[path], 0, qsizetype(languages.size()));
            qsizetype languageEntry = DirectoryAt[path] + 16;
            for (const auto& [language, bytes] : languages) {
                const QString leaf = path + QStringLiteral("/%1").arg(language);
                put<quint32>(section, languageEntry, language);
                // Language entries point at data entries, so this offset carries no subdirectory
                // flag.
                put<quint32>(section, languageEntry + 4, quint32(DataEntryAt[leaf]));
                EntryAt[leaf] = languageEntry;
                languageEntry += 8;
                // A data entry holds the data's address in memory, the section's RVA plus its
                // offset, followed by its size.
                put<quint32>(section, DataEntryAt[leaf], kSectionRva + quint32(DataAt[leaf]));
                put<quint32>(section, DataEntryAt[leaf] + 4, quint32(bytes.size()));
                section.replace(DataAt[leaf], bytes.size(), bytes);
            }
        }
    }

    // The 64-bit optional header is 16 bytes longer than the 32-bit one.
    const qsizetype optionalBytes = pe32Plus ? 240 : 224;
    Bytes = QByteArray(kSectionDataAt, '\0');
    Bytes.replace(0, 2, "MZ");
    put<quint32>(Bytes, kPeHeaderField, kPeHeaderAt);
    Bytes.replace(kPeHeaderAt, 4, QByteArray("PE\0\0", 4));
    put<quint16>(Bytes, kPeHeaderAt + 4, pe32Plus ? 0x8664 : 0x14C);
    put<quint16>(Bytes, kPeHeaderAt + 6, 1);
    put<quint16>(Bytes, kPeHeaderAt + 20, quint16(optionalBytes));
    put<quint16>(Bytes, kPeHeaderAt + 22, pe32Plus ? 0x22 : 0x102);
    put<quint16>(Bytes, kOptionalHeaderAt, pe32Plus ? 0x20B : 0x10B);
    // The count of data directories sits 92 or 108 bytes into the optional header. ResourceTableAt
    // skips that count and two 8-byte entries to reach the third.
    const qsizetype tableCountAt = kOptionalHeaderAt + (pe32Plus ? 108 : 92);
    put<quint32>(Bytes, tableCountAt, 16);
    ResourceTableAt = tableCountAt + 4 + 2 * 8;
    put<quint32>(Bytes, ResourceTableAt, kSectionRva);
    put<quint32>(Bytes, ResourceTableAt + 4, quint32(size));
    // The section table follows straight after the optional header.
    SectionAt = kOptionalHeaderAt + optionalBytes;
    Bytes.replace(SectionAt, 8, QByteArray(".rsrc\0\0\0", 8));
    // The virtual size and the raw size are both the section's length, its address in memory is
    // kSectionRva, and its data starts at kSectionDataAt in the file.
    put<quint32>(Bytes, SectionAt + 8, quint32(size));
    put<quint32>(Bytes, SectionAt + 12, kSectionRva);
    put<quint32>(Bytes, SectionAt + 16, quint32(size));
    put<quint32>(Bytes, SectionAt + 20, kSectionDataAt);
    put<quint32>(Bytes, SectionAt + 36, 0x40000040);
    // The headers fill the first kSectionDataAt bytes, so the section starts exactly there.
    Bytes += section;
    // Offsets so far were relative to the section; this makes them positions in Bytes. The name
    // offsets in nameAt are not recorded past here.
    for (QMap<QString, qsizetype>* places : {&EntryAt, &DirectoryAt, &DataEntryAt, &DataAt})
        for (qsizetype& at : *places)
            at += kSectionDataAt;
}

QVector<TinyResource> TinyExecutable::iconResources(const QByteArray& iconFile, const QString& group,
                                                    quint16 firstIcon, quint16 language) {
    // The icon file must be well formed: a 6-byte header with the image count at offset 4, then
    // 16-byte entries giving each image's size at 8 and offset at 12.
    const quint16 count = qFromLittleEndian<quint16>(iconFile.constData() + 4);
    QByteArray directory = iconFile.left(6);
    QVector<TinyResource> resources;
    for (quint16 i = 0; i < count; ++i) {
        const char* entry = iconFile.constData() + 6 + 16 * i;
        const quint16 number = quint16(firstIcon + i);
        // A group entry keeps the first 12 bytes of the file's entry and replaces the 4-byte file
        // offset with the 2-byte resource number. With firstIcon 5 and two images, the icons are
        // "#5" and "#6" and the group is 6 + 2 × 14 = 34 bytes long.
        directory += QByteArray(entry, 12);
        directory += QByteArray(2, '\0');
        put<quint16>(directory, directory.size() - 2, number);
        resources.append(
            {kIconType, QStringLiteral("#%1").arg(number), language,
             iconFile.mid(qFromLittleEndian<quint32>(entry + 12), qFromLittleEndian<quint32>(entry + 8))});
    }
    // The group resource comes after its icons.
    resources.append({kGroupIconType, group, language, directory});
    return resources;
}

} // namespace brv::test
