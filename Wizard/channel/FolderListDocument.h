#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace brv {

// The key and text of the place that lists the computer's drives.
inline const QString MyComputer = QStringLiteral("My Computer");

// How listing a place went, beside its document.
enum class PlaceState { Listed, Missing, Unreadable };

struct FolderListXml {
    QString Xml;
    PlaceState State = PlaceState::Listed;
    // Why a folder could not be read, as the system says it.
    QString Reason;
};

// The folder-listing document of a place: for "My Computer" (any case, blanks around it allowed) the drives,
// which are the mounted file systems; for the full path of a folder its sub-folders, then its files, each
// group by name. What cannot be read of an entry is left out of its element, and a name that an XML text
// cannot hold leaves the element without one. Works on any thread: it shows nothing.
FolderListXml GetFolderListXml(const QString& path);

// One child of a listing, as the folder chooser reads it.
struct FolderListEntry {
    enum class Kind { Drive, Folder, File };
    Kind Type = Kind::File;
    QString Name;
    // The full path: the listing's path joined with the name; a drive's mount point.
    QString Path;
    // Drives: the label, when the listing carries one.
    std::optional<QString> Volume;
    // Drives: "TRUE" for a ready one.
    QString Valid;
    // Files: what the listing says of them, empty where it says nothing.
    QString Size;
    QString Date;
    QString FileType;
    bool Hidden = false;
};

struct FolderList {
    // The listed path as the document names it.
    QString Name;
    QList<FolderListEntry> Entries;
};

// Reads a folder-listing document: element names in any case, children without a name left out, nothing at
// all from a document that cannot be read.
FolderList ReadFolderList(const QString& xml);

} // namespace brv
