#include "TextBlocks.h"

#include <algorithm>

namespace brv {

namespace {

constexpr qsizetype kBlockSize = 64 * 1024;

} // namespace

QByteArrayView TextBlocks::add(QStringView text) {
    const qsizetype room = m_encoder.requiredSpace(text.size());
    char* start = space(room);
    const char* end = m_encoder.appendToBuffer(start, text);
    // What the text did not need of its room goes back.
    m_used -= room - (end - start);
    return QByteArrayView(start, end);
}

QByteArrayView TextBlocks::add(QByteArrayView first, QByteArrayView second) {
    const qsizetype size = first.size() + second.size();
    char* start = space(size);
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), start));
    return QByteArrayView(start, size);
}

void TextBlocks::rewind() {
    m_block = 0;
    m_used = 0;
}

void TextBlocks::clear() {
    m_blocks.clear();
    rewind();
}

char* TextBlocks::space(qsizetype size) {
    // Texts kept before stay where they are: one that does not fit goes to a further block.
    while (m_block < m_blocks.size() && m_blocks[m_block].size - m_used < size) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size()) {
        const qsizetype blockSize = std::max(size, kBlockSize);
        m_blocks.push_back({std::make_unique<char[]>(size_t(blockSize)), blockSize});
        m_used = 0;
    }
    char* at = m_blocks[m_block].data.get() + m_used;
    m_used += size;
    return at;
}

} // namespace brv
