#pragma once

#include <QString>
#include <functional>

namespace brv {

// One file found by a listing. Times are whole seconds since the epoch (UTC); a file system that keeps no
// creation time gives -1 for it.
struct ListedFile {
    QString folder; // the file's folder, ending in "/"
    QString name;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 created = -1;
    bool readOnly = false;
};

class FileLister {
public:
    using Visitor = std::function<void(ListedFile&&)>;

    // Lists the files of the folder and of every folder below it: the files of a folder first, by name, then
    // its sub-folders, by name. Names beginning with "." are left out with everything below them; links to
    // folders are not followed (a loop would never end); links to files count as the files they point to.
    // False when the folder itself cannot be read.
    static bool listTree(const QString& folder, const Visitor& visit);
    // The same, asking stopped() before every entry and after every sub-folder: once it answers true the
    // listing ends where it is.
    static bool listTree(const QString& folder, const Visitor& visit, const std::function<bool()>& stopped);
    // The same facts for one file; false when it does not exist or is not a file.
    static bool stat(const QString& path, ListedFile& file);
};

} // namespace brv
