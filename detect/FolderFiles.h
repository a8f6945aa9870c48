#pragma once

#include <QtGlobal>
#include <vector>

namespace brv {

// The files of one folder, not those below it, with what a comparison looks at, sorted by their names' bytes.
// The names lie in one block beside the facts: a folder costs two allocations however many files it holds,
// so a large tree's baseline stays small and leaves the allocator no scattered pieces to hold on to.
class FolderFiles {
public:
    struct Entry {
        qint64 size = 0;
        qint64 modified = 0;
        qint64 created = -1;
        quint64 device = 0;
        quint64 inode = 0; // 0 where the identity is not known
        quint32 createdNanoseconds = 0;
        qint32 attr = 0;
        quint32 nameAt = 0; // where the name begins in the block
        // Only a file whose name is text is compared and recorded.
        bool text = true;
    };

    // Room for so many files whose names, each with its final null, take so many bytes.
    void reserve(size_t files, size_t nameBytes);
    // Appends a file; files appended out of order are put in order by sort().
    Entry& add(const char* name, const Entry& facts);
    // Puts the files in the order of their names, files of the same name as they came, and gives back the
    // room that growing left unused.
    void sort();

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Entry& operator[](size_t i) { return m_entries[i]; }
    const Entry& operator[](size_t i) const { return m_entries[i]; }
    const char* name(size_t i) const { return m_names.data() + m_entries[i].nameAt; }

private:
    std::vector<Entry> m_entries;
    std::vector<char> m_names;
};

} // namespace brv
