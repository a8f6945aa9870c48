#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

namespace brv::test {

// One resource of a tiny executable: its type, its name ("#" and a number, or a name), its language and
// bytes.
struct TinyResource {
    quint16 Type = 0;
    QString Name;
    quint16 Language = 0;
    QByteArray Bytes;
};

// A Windows executable made for the tests, a few hundred bytes: a DOS header, a 32-bit or 64-bit PE header
// and one section ".rsrc" holding the resource directory as resource compilers write it (types, then names
// with the named ones first, then languages, each level in order), its data entries, names and data. Where
// each structure lies is kept, so that a test can damage it.
class TinyExecutable {
public:
    static constexpr qsizetype kPeHeaderField = 0x3C;
    static constexpr qsizetype kPeHeaderAt = 0x40;
    static constexpr qsizetype kOptionalHeaderAt = kPeHeaderAt + 24;
    static constexpr qsizetype kSectionDataAt = 0x200;
    static constexpr quint32 kSectionRva = 0x1000;

    explicit TinyExecutable(const QVector<TinyResource>& resources, bool pe32Plus = false);

    QByteArray Bytes;
    qsizetype ResourceTableAt = 0; // the resource directory's address in the optional header
    qsizetype SectionAt = 0;       // the section's entry in the section table
    // By path ("14" a type, "14/#7" a name, "14/#7/1033" a language): where the directory entry lies, and
    // where the directory it leads to lies (types and names only).
    QMap<QString, qsizetype> EntryAt;
    QMap<QString, qsizetype> DirectoryAt;
    // By path of a language: where its data entry and its data lie.
    QMap<QString, qsizetype> DataEntryAt;
    QMap<QString, qsizetype> DataAt;

    // The resources a resource compiler makes of an icon file: each image an icon resource numbered from
    // firstIcon on, and the group resource of that name listing them.
    static QVector<TinyResource> iconResources(const QByteArray& iconFile, const QString& group,
                                               quint16 firstIcon, quint16 language = 1033);
};

} // namespace brv::test
