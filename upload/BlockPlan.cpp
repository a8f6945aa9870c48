/*
 * Computes how an upload is cut into blocks and the percentage sent, both rounding half to even
 * through RoundedQuotient.
 */
#include "BlockPlan.h"

namespace brv {

namespace {

constexpr qint32 kFixedSamples = 5;
constexpr qint32 kFixedSampleLimit = 10;

} // namespace

qint64 RoundedQuotient(qint64 numerator, qint64 denominator) {
    const qint64 quotient = numerator / denominator;
    const qint64 twiceRest = 2 * (numerator % denominator);
    // Example: 25/10 gives quotient 2 and twiceRest 10, equal to the denominator, with 2 even, so
    // 2; 35/10 gives 3, which is odd, so 4.
    if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

BlockPlan BlockPlan::For(qint64 size, qint32 blockSize) {
    BlockPlan plan;
    plan.Size = size;
    plan.BlockSize = blockSize;
    const qint64 whole = size / blockSize;
    const qint64 rest = size % blockSize;
    // Example: 600000 bytes in blocks of 256000 make 2 whole blocks and 88000 over, so 3 blocks,
    // the last one of 88000.
    plan.BlockCount = qint32(rest == 0 ? whole : whole + 1);
    plan.LastBlockSize = rest == 0 ? blockSize : qint32(rest);
    // Example: 11 blocks give 55/100, rounded to 1; 50 blocks give 2.5, rounded to 2; 70 blocks
    // give 3.5, rounded to 4.
    plan.SampleCount = plan.BlockCount <= kFixedSampleLimit
                           ? kFixedSamples
                           : qint32(RoundedQuotient(plan.BlockCount * 5LL, 100));
    return plan;
}

qint32 PercentSent(qint64 endOffset, qint64 totalBytes) {
    if (totalBytes <= 0)
        return 0;
    const qint64 percent = RoundedQuotient(endOffset * 100, totalBytes);
    if (percent > 100)
        return 100;
    // Example: 1 byte of 1000 is 0.1, rounded to 0; an offset past the total is capped at 100.
    return percent < 1 ? 0 : qint32(percent);
}

} // namespace brv
