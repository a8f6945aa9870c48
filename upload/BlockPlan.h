#pragma once

#include <QtGlobal>

namespace brv {

// How a file of a given size goes out in blocks. Offsets and sizes are 64-bit, so files beyond 4 GiB are
// cut and resumed like any other.
struct BlockPlan {
    static constexpr qint32 DefaultBlockSize = 256000;

    static BlockPlan For(qint64 size, qint32 blockSize = DefaultBlockSize);

    qint64 Size = 0;
    qint32 BlockSize = DefaultBlockSize;
    // 0 for an empty file.
    qint32 BlockCount = 0;
    // The size of the last block: a whole block when the size divides evenly.
    qint32 LastBlockSize = 0;
    // The block at which the compressed blocks so far decide whether compression goes on: 5 up to 10
    // blocks, else 5 % of the blocks, to the nearest whole number (a half to the even one).
    qint32 SampleCount = 0;

    // Blocks are numbered from 1.
    qint64 StartOffset(qint32 block) const { return qint64(block - 1) * BlockSize; }
    qint32 SizeOf(qint32 block) const { return block == BlockCount ? LastBlockSize : BlockSize; }
    qint64 EndOffset(qint32 block) const { return StartOffset(block) + SizeOf(block); }
    bool Contains(qint32 block) const { return block >= 1 && block <= BlockCount; }
};

// numerator / denominator to the nearest whole number, a half going to the even one; denominator > 0.
qint64 RoundedQuotient(qint64 numerator, qint64 denominator);

// The share of the file sent up to the offset, 0 to 100: below 1 shows as 0.
qint32 PercentSent(qint64 endOffset, qint64 totalBytes);

} // namespace brv
