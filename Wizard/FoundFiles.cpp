#include "FoundFiles.h"

#include <algorithm>

namespace brv {

namespace {

constexpr qsizetype kBlockSize = 64 * 1024;

} // namespace

void FoundFiles::clear() {
    m_entries.clear();
    m_folders.clear();
    m_folderUtf8.clear();
    m_blocks.clear();
    m_blockUsed = 0;
    m_blockSize = 0;
}

void FoundFiles::add(const QString& folder, QStringView name, qint64 size, qint64 created, qint64 modified,
                     qint32 attributes) {
    if (m_folders.empty() || m_folders.back() != folder) {
        m_folders.push_back(folder);
        m_folderUtf8.push_back(folder.toUtf8());
    }
    const qsizetype room = m_encoder.requiredSpace(name.size());
    char* start = textSpace(room);
    const char* end = m_encoder.appendToBuffer(start, name);
    // What the name did not need of its room goes back.
    m_blockUsed -= room - (end - start);
    m_entries.push_back(
        {size, created, modified, start, qint32(end - start), qint32(m_folders.size() - 1), attributes});
}

char* FoundFiles::textSpace(qsizetype size) {
    if (m_blockSize - m_blockUsed < size) {
        m_blockSize = std::max(size, kBlockSize);
        m_blocks.push_back(std::make_unique<char[]>(size_t(m_blockSize)));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += size;
    return at;
}

QString FoundFiles::completePath(const Entry& entry) const {
    return m_folders[size_t(entry.folder)] + QString::fromUtf8(name(entry));
}

} // namespace brv
