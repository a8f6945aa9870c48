#pragma once

#include "store/FileIdentities.h"

#include <QString>
#include <QVariant>

namespace brv {

// One file: an entry of a folder's baseline or listing, or a change record. A change record with none of the
// three flags set is a changed file.
struct cChangedFile {
    qint32 FolderKey = 0;
    QString Name;
    // The file's folder, ending in "/".
    QString path;
    qint64 Size = 0;
    qint32 Attr = 0;
    // Whole seconds since the epoch, UTC; Created is -1 where the file system keeps no creation time.
    qint64 LastModified = 0;
    qint64 Created = -1;
    // The file's full path; entries are matched on it.
    QString CompleteName;
    // The file itself, where the disk names it: a row follows it through renames.
    FileIdentity Identity;
    bool IsNew = false;
    bool Renamed = false;
    bool Deleted = false;
    // For a rename: the former name and the former folder, ending in "/".
    QString OldName;
    QString OldPath;
    // The name is not text (not UTF-8), so no document can carry the file: the record only reports it. Name
    // and CompleteName show each byte that is not text as "\xHH"; a folder's record ends in "/".
    bool NotText = false;

    // Takes every value of the other entry.
    void Update(const cChangedFile& other) { *this = other; }
    cChangedFile Clone() const { return *this; }
    // Size, times and attributes; a creation time is compared only where both sides know it.
    bool differs(const cChangedFile& other) const;
};

// File attribute bits as the database keeps them.
enum FileAttributeBits : qint32 { AttrReadOnly = 1, AttrHidden = 2, AttrDirectory = 16, AttrArchive = 32 };

// A file time as the database keeps it; Null for an unknown time (-1).
QVariant DbFileTime(qint64 seconds);

} // namespace brv
