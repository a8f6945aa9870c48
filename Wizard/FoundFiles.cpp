/*
 * Stores scan results compactly: a folder string is pushed only when it differs from the last one
 * added, names go into a shared text store, and each entry keeps a pointer and length into it plus
 * its folder's index. operator[] and completePath rebuild QStrings from these when asked.
 */
#include "FoundFiles.h"

namespace brv {

namespace {

QDateTime fileTime(qint64 seconds) {
    // A negative time gives an invalid QDateTime, as for a file system without that time.
    return seconds < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

void FoundFiles::clear() {
    m_entries.clear();
    m_folders.clear();
    m_folderUtf8.clear();
    m_names.clear();
}

void FoundFiles::add(const QString& folder, QStringView name, qint64 size, qint64 created, qint64 modified,
                     qint32 attributes, const FileIdentity& identity) {
    // Only the last folder is compared, so files of one folder added after another folder's files
    // store that folder a second time.
    if (m_folders.empty() || m_folders.back() != folder) {
        m_folders.push_back(folder);
        m_folderUtf8.push_back(folder.toUtf8());
    }
    const QByteArrayView utf8 = m_names.add(name);
    m_entries.push_back({size, created, modified, identity, utf8.data(), qint32(utf8.size()),
                         qint32(m_folders.size() - 1), attributes});
}

cFileSearch FoundFiles::operator[](size_t i) const {
    const Entry& entry = m_entries[i];
    cFileSearch file;
    file.Name = QString::fromUtf8(name(entry));
    file.Size = entry.size;
    file.Created = fileTime(entry.created);
    file.LastModified = fileTime(entry.modified);
    file.Attributes = entry.attributes;
    file.path = m_folders[size_t(entry.folder)];
    return file;
}

QString FoundFiles::completePath(const Entry& entry) const {
    return m_folders[size_t(entry.folder)] + QString::fromUtf8(name(entry));
}

} // namespace brv
