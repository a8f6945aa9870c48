#pragma once

#include "store/FileIdentities.h"
#include "store/TextBlocks.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <deque>
#include <vector>

namespace brv {

// One file found by a folder scan.
struct cFileSearch {
    QString Name;
    qint64 Size = 0;
    QDateTime Created; // invalid where the file system keeps no creation time
    QDateTime LastModified;
    qint32 Attributes = 0;
    // The folder that holds the file, ending in "/".
    QString path;
    QString CompletePath() const { return path + Name; }
};

// Windows file attribute bits, as table Files keeps them.
enum FileAttributeBit : qint32 { AttributeReadOnly = 1, AttributeArchive = 32 };

// The files a folder scan finds, held close together: each name once, in UTF-8 as the database takes it, and
// each folder once for all its files. Memory a process touches for the first time costs more than the walk
// that fills it, so a large folder is held in as little as it can be.
class FoundFiles {
public:
    // One file; times are whole seconds since the epoch, negative where there is none.
    struct Entry {
        qint64 size = 0;
        qint64 created = -1;
        qint64 modified = -1;
        // The file itself, where the disk names it.
        FileIdentity identity;
        const char* name = nullptr;
        qint32 nameSize = 0;
        qint32 folder = 0;
        qint32 attributes = 0;
    };

    void clear();
    // Files of one folder are added one after the other; folder ends in "/".
    void add(const QString& folder, QStringView name, qint64 size, qint64 created, qint64 modified,
             qint32 attributes, const FileIdentity& identity = {});

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const std::deque<Entry>& entries() const { return m_entries; }
    // The file as the scan found it, made anew from what is held.
    cFileSearch operator[](size_t i) const;

    QByteArrayView name(const Entry& entry) const { return QByteArrayView(entry.name, entry.nameSize); }
    QByteArrayView folderUtf8(const Entry& entry) const { return m_folderUtf8[size_t(entry.folder)]; }
    QString completePath(const Entry& entry) const;

private:
    std::deque<Entry> m_entries;
    std::vector<QString> m_folders;
    std::vector<QByteArray> m_folderUtf8;
    // The names, which stay in place while the files are held.
    TextBlocks m_names;
};

} // namespace brv
