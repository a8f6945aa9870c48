#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <optional>

namespace brv {

// The resources of a Windows executable or library (a PE image), read as data: the file is never run. The
// file is outside input: every offset, size and count it gives is checked against the file before it is
// used, and the resource directory is walked to its three levels only (type, name, language), so a damaged
// or hostile file gives "not found" or "cannot be loaded", never a read outside it or a loop.
class PeResourceFile {
public:
    static constexpr quint16 kIconType = 3;
    static constexpr quint16 kGroupIconType = 14;

    // Where one resource's bytes lie, as its data entry gives them.
    struct Resource {
        quint32 DataRva = 0;
        quint32 Size = 0;
    };

    // False when the file cannot be read or is no PE image. A PE image without resources opens.
    bool open(const QString& path);
    qint64 size() const { return m_size; }

    // The resource of that type and name: "#" followed by decimal digits names a number, any other text a
    // name, compared upper-cased. Directories are searched as the system's loader searches them, by halving,
    // so they must be in the order resource compilers write. Of its languages the first is taken: the
    // neutral one when there is one.
    std::optional<Resource> find(quint16 type, const QString& name);
    // The resource's bytes; nothing when they do not lie whole inside one section's data in the file.
    std::optional<QByteArray> load(const Resource& resource);

private:
    struct Section {
        quint32 VirtualAddress = 0;
        quint32 Extent = 0;
        quint32 RawPointer = 0;
    };
    // A directory entry's name: a number, or the upper-cased name.
    struct Key {
        bool Named = false;
        quint16 Id = 0;
        QString Name;
    };

    QByteArray readAt(qint64 offset, qint64 length);
    std::optional<qint64> fileOffset(quint64 rva, quint64 length) const;
    // Bytes inside the resource directory, at an offset from its start.
    QByteArray readDirectory(quint64 offset, qint64 length);
    // The target field of the directory's entry with that key; nothing when there is none.
    std::optional<quint32> entryTarget(quint32 directory, const Key& key);
    // Negative, zero or positive as the entry's name sorts before, equal to or after the key.
    std::optional<int> compareEntry(quint32 nameField, const Key& key);
    std::optional<quint32> subdirectory(quint32 directory, const Key& key);

    QFile m_file;
    qint64 m_size = 0;
    QVector<Section> m_sections;
    quint32 m_resourceRva = 0;
};

} // namespace brv
