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
    // The modification time's fraction, and the time the file's contents or facts last changed with its
    // fraction: no program can set the change time back, so it shows an edit whose modification time was
    // kept.
    quint32 modifiedNanoseconds = 0;
    qint64 changed = 0;
    quint32 changedNanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool readOnly = false;
};

// One file found by a listing of a tree.
struct ListedFile : FileFacts {
    QString folder; // the file's folder, ending in "/"
    QString name;
};

// One folder's listing, by the rules of FileLister: its files and the names of its sub-folders, each sorted
// by their bytes. The names point into the listing's own buffer and live until the next read; one listing
// read folder after folder allocates next to nothing once its buffers have grown.
class FolderListing {
public:
    struct File : FileFacts {
        const char* name = nullptr;
    };

    // False when the folder cannot be read.
    bool read(const QString& folder);
    const std::vector<File>& files() const { return m_files; }
    const std::vector<const char*>& subFolders() const { return m_subFolders; }

private:
    std::vector<char> m_buffer;
    std::vector<char> m_names;
    std::vector<File> m_files;
    std::vector<const char*> m_subFolders;
    std::vector<size_t> m_fileNames;
    std::vector<size_t> m_folderNames;
};

class FileLister {
public:
    using Visitor = std::function<void(ListedFile&&)>;

    // Lists the files of the folder and of every folder below it: the files of a folder first, by name, then
    // its sub-folders, by name. Names beginning with "." are left out with everything below them; links to
    // folders are not followed (a loop would never end); a link to a file counts as a file with the facts of
    // the one it points to, but is known by itself: its device, inode and birth are the link's own.
    // False when the folder itself cannot be read.
    static bool listTree(const QString& folder, const Visitor& visit);
    // The same, asking stopped() before every entry and after every sub-folder: once it answers true the
    // listing ends where it is.
    static bool listTree(const QString& folder, const Visitor& visit, const std::function<bool()>& stopped);
    // The same facts for one file; false when it does not exist or is not a file.
    static bool stat(const QString& path, ListedFile& file);
    // The files and folders looked at so far by the listings and stats of this process: what a tick at rest
    // reads of the disk shows here.
    static quint64 lookedAtInProcess();

private:
    static bool listTreeInto(FolderListing& listing, const QString& folder, const Visitor& visit,
                             const std::function<bool()>& stopped);
};

} // namespace brv
