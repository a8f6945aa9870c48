/*
 * Writes and reads the folder-listing XML document. GetFolderListXml writes a ROOT element holding
 * one PARENT element named after the requested path. That PARENT holds drive elements for the "My
 * Computer" key, or folder elements and then file elements for an absolute path to a folder. How
 * the listing went is reported in the returned State and Reason, not in the XML. ReadFolderList
 * turns such a document back into a FolderList whose entries carry full paths. The attribute bits
 * that writeFile packs are the same ones the reader tests for Hidden.
 */
#include "FolderListDocument.h"

#include "MountedVolumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace brv {

namespace {

// The file-attribute bits the listing writes.
enum AttributeBit { ReadOnlyBit = 1, HiddenBit = 2 };

// Minute precision only: no seconds and no time zone are written.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Case and surrounding blanks are ignored, so " my computer " also selects the drive listing.
bool isMyComputer(const QString& path) {
    return path.trimmed().compare(MyComputer, Qt::CaseInsensitive) == 0;
}

// XML 1.0 cannot carry most control characters, not even escaped; a file name may hold them.
bool fitsXml(const QString& text) {
    // Refuses C0 control characters other than tab, line feed and carriage return, and the
    // noncharacters U+FFFE and U+FFFF.
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
    });
}

void writeName(QXmlStreamWriter& xml, const QString& name) {
    // A name that cannot be written leaves the element without a name attribute, and
    // ReadFolderList then drops that child.
    if (fitsXml(name))
        xml.writeAttribute(QStringLiteral("name"), name);
}

void writeDrives(QXmlStreamWriter& xml) {
    // One drive element per mounted volume. The label is written only for a ready volume, "type"
    // is the numeric value of the volume's Type, and "valid" is "TRUE" or "FALSE".
    for (const MountedVolume& volume : MountedVolumes::list()) {
        xml.writeStartElement(QStringLiteral("drive"));
        writeName(xml, volume.RootPath);
        if (volume.Ready && fitsXml(volume.Label))
            xml.writeAttribute(QStringLiteral("volume"), volume.Label);
        xml.writeAttribute(QStringLiteral("type"), QString::number(int(volume.Type)));
        xml.writeAttribute(QStringLiteral("valid"),
                           volume.Ready ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        xml.writeEndElement();
    }
}

// Case-insensitive order first. Names that differ only in case are then ordered case-sensitively,
// so the order is total: "a" and "A" fold equal, then "A" (0x41) sorts before "a" (0x61).
bool byName(const QFileInfo& a, const QFileInfo& b) {
    const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
}

void writeFile(QXmlStreamWriter& xml, const QFileInfo& file, const QMimeDatabase& types) {
    xml.writeStartElement(QStringLiteral("file"));
    writeName(xml, file.fileName());
    // A link that leads nowhere has a name and nothing else.
    if (file.exists()) {
        // Size in bytes.
        xml.writeAttribute(QStringLiteral("size"), QString::number(file.size()));
        const QDateTime modified = file.lastModified();
        if (modified.isValid())
            xml.writeAttribute(QStringLiteral("date"), modified.toString(kDateFormat));
        // The MIME type is found from the file name's extension alone, so no file content is read.
        xml.writeAttribute(QStringLiteral("type"),
                           types.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension).comment());
    }
    // Bit 1 when the file is not writable, bit 2 for a name starting with a dot; a read-only
    // ".profile" gets 3.
    int attributes = file.isWritable() ? 0 : ReadOnlyBit;
    if (file.fileName().startsWith(QLatin1Char('.')))
        attributes |= HiddenBit;
    xml.writeAttribute(QStringLiteral("attributes"), QString::number(attributes));
    xml.writeEndElement();
}

// Lists the folder's entries; an entry the system cannot hand over ends the listing with what it has.
void writeFolder(QXmlStreamWriter& xml, const QString& path, FolderListXml& listing) {
    namespace fs = std::filesystem;
    // The error_code overloads report failures here instead of throwing.
    std::error_code error;
    QList<QFileInfo> folders;
    QList<QFileInfo> files;
    // The path is passed as local 8-bit bytes via QFile::encodeName, and names come back through
    // decodeName.
    fs::directory_iterator entry(fs::path(QFile::encodeName(path).constData()), error);
    // Stops at the first error, whether it comes from opening the folder or from advancing. The
    // entries gathered so far are still listed.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        // The entry is judged folder or file by QFileInfo, which follows a symbolic link to its
        // target.
        const QFileInfo info(QDir(path), QFile::decodeName(entry->path().filename().c_str()));
        (info.isDir() ? folders : files).append(info);
    }
    // The document is still written with whatever was gathered; only the State and Reason tell the
    // caller the listing is incomplete.
    if (error) {
        listing.State = PlaceState::Unreadable;
        listing.Reason = QString::fromLocal8Bit(error.message());
    }
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Folder elements carry only a name.
    for (const QFileInfo& folder : folders) {
        xml.writeStartElement(QStringLiteral("folder"));
        writeName(xml, folder.fileName());
        xml.writeEndElement();
    }
    // One MIME database serves every file of the folder.
    const QMimeDatabase types;
    for (const QFileInfo& file : files)
        writeFile(xml, file, types);
}

} // namespace

FolderListXml GetFolderListXml(const QString& path) {
    FolderListXml listing;
    QXmlStreamWriter xml(&listing.Xml);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ROOT"));
    xml.writeStartElement(QStringLiteral("PARENT"));
    // The path goes into the document exactly as given, untrimmed.
    xml.writeAttribute(QStringLiteral("name"), path);
    // Three cases: the drive list; an absolute path that names an existing folder; anything else,
    // which leaves PARENT empty and marks the listing Missing.
    if (isMyComputer(path))
        writeDrives(xml);
    else if (QDir::isAbsolutePath(path) && QFileInfo(path).isDir())
        writeFolder(xml, path, listing);
    else
        listing.State = PlaceState::Missing;
    // Ending the document also closes the still-open PARENT and ROOT elements.
    xml.writeEndDocument();
    return listing;
}

FolderList ReadFolderList(const QString& text) {
    QXmlStreamReader xml(text);
    FolderList list;
    // The first element must be ROOT, in any case; otherwise an empty FolderList is returned.
    if (!xml.readNextStartElement() || xml.name().compare(QLatin1String("ROOT"), Qt::CaseInsensitive) != 0)
        return {};
    // Other children of ROOT are skipped until a PARENT is found.
    while (xml.readNextStartElement()) {
        if (xml.name().compare(QLatin1String("PARENT"), Qt::CaseInsensitive) != 0) {
            xml.skipCurrentElement();
            continue;
        }
        list.Name = xml.attributes().value(QLatin1String("name")).toString();
        // Child paths are built from the trimmed name plus a "/" when it lacks one: "/home/a"
        // becomes "/home/a/", so a child "b" gets "/home/a/b". The drive list gets no separator.
        QString base = list.Name.trimmed();
        if (!isMyComputer(base) && !base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // The kind and attributes are taken before the element is skipped. Skipping moves the
            // reader to the next sibling and ignores anything nested inside the child.
            const QString kind = xml.name().toString().toUpper();
            xml.skipCurrentElement();
            if (!attributes.hasAttribute(QLatin1String("name")))
                continue;
            FolderListEntry entry;
            entry.Name = attributes.value(QLatin1String("name")).toString();
            entry.Path = base + entry.Name;
            if (kind == QLatin1String("DRIVE")) {
                entry.Type = FolderListEntry::Kind::Drive;
                // A drive's path is its own name, the mount point, not joined to the base.
                entry.Path = entry.Name;
                if (attributes.hasAttribute(QLatin1String("volume")))
                    entry.Volume = attributes.value(QLatin1String("volume")).toString();
                entry.Valid = attributes.value(QLatin1String("valid")).toString();
            } else if (kind == QLatin1String("FOLDER")) {
                entry.Type = FolderListEntry::Kind::Folder;
            } else if (kind == QLatin1String("FILE")) {
                // Missing attributes give empty strings. A missing "attributes" converts to 0, so
                // the file is not hidden.
                entry.Size = attributes.value(QLatin1String("size")).toString();
                entry.Date = attributes.value(QLatin1String("date")).toString();
                entry.FileType = attributes.value(QLatin1String("type")).toString();
                entry.Hidden = attributes.value(QLatin1String("attributes")).toInt() & HiddenBit;
            } else {
                // Elements of any other kind are dropped.
                continue;
            }
            list.Entries.append(entry);
        }
        // Only the first PARENT element is read.
        break;
    }
    // The rest of the document is still read so that a malformed tail is detected.
    while (!xml.atEnd())
        xml.readNext();
    // Any XML error discards everything read, including entries already gathered.
    return xml.hasError() ? FolderList() : list;
}

} // namespace brv
