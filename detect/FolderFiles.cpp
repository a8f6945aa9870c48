/*
 * Packs one folder's file facts into a single vector and all their names, each ending in a null,
 * into a single byte block. Each entry records the offset where its name starts. add appends to
 * both, and sort orders the entries by their name bytes and then trims the spare capacity.
 */
#include "FolderFiles.h"

#include <algorithm>
#include <cstring>

namespace brv {

void FolderFiles::reserve(size_t files, size_t nameBytes) {
    m_entries.reserve(files);
    m_names.reserve(nameBytes);
}

FolderFiles::Entry& FolderFiles::add(const char* name, const Entry& facts) {
    Entry& entry = m_entries.emplace_back(facts);
    entry.nameAt = quint32(m_names.size());
    // The terminating null is copied too, so name() reads from nameAt up to it; "ab" added when
    // the block holds 5 bytes fills bytes 5 to 7.
    m_names.insert(m_names.end(), name, name + std::strlen(name) + 1);
    return entry;
}

void FolderFiles::sort() {
    const auto byName = [this](const Entry& a, const Entry& b) {
        return std::strcmp(m_names.data() + a.nameAt, m_names.data() + b.nameAt) < 0;
    };
    // Rows read in path order arrive sorted already.
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byName))
        std::stable_sort(m_entries.begin(), m_entries.end(), byName);
    m_entries.shrink_to_fit();
    m_names.shrink_to_fit();
}

} // namespace brv
