#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace brv {

// What a listing tells of a file. Times are whole seconds since the epoch (UTC); a file system that keeps no
// creation time gives -1 for it. Device and inode name the file itself, whatever path it is found under.
struct FileFacts {
    qint64 size = 0;
    qint64 modified = 0;
    qint64 created = -1;
    // The creation time's fraction: a file made anew in the same second is told apart by it.
    quint32 createdNanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool readOnly = false;
};

// One file found by a listing of a tree.
struct ListedFile : FileFacts {
    QString folder; // the file's folder, ending in "/"
    QString name;
};

// One file of a single folder's listing, its name in the bytes the file system keeps.
struct FolderEntry : FileFacts {
    QByteArray name;
};

class FileLister {
public:
    using Visitor = std::function<void(ListedFile&&)>;

    // Lists the files of the folder and of every folder below it: the files of a folder first, by name, then
    // its sub-folders, by name. Names beginning with "." are left out with everything below them; links to
    // folders are not followed (a loop would never end); links to files count as the files they point to.
    // False when the folder itself cannot be read.
    static bool listTree(const QString& folder, const Visitor& visit);
    // One folder alone, by the same rules: its files and the names of its sub-folders, each sorted by their
    // bytes. False when the folder cannot be read.
    static bool listFolder(const QString& folder, std::vector<FolderEntry>& files,
                           std::vector<QByteArray>& subFolders);
    // The same facts for one file; false when it does not exist or is not a file.
    static bool stat(const QString& path, ListedFile& file);
};

} // namespace brv
