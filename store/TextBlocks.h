#pragma once

#include <QByteArrayView>
#include <QStringConverter>
#include <QStringView>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace brv {

// UTF-8 texts kept in place in large blocks: many short texts cost a few allocations in all, and each stays
// where it was put until the blocks are rewound or cleared.
class TextBlocks {
public:
    // The text in UTF-8.
    QByteArrayView add(QStringView text);
    // The pieces one after the other as one text.
    QByteArrayView add(QByteArrayView first, QByteArrayView second = {});
    // The blocks are written over from the first on; the texts kept before are gone.
    void rewind();
    // The blocks are given back.
    void clear();

private:
    char* space(qsizetype size);

    struct Block {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
    };

    std::vector<Block> m_blocks;
    size_t m_block = 0;
    qsizetype m_used = 0;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

} // namespace brv
