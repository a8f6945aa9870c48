#include "Backoff.h"

#include <QRandomGenerator>
#include <algorithm>

namespace brv {

std::chrono::milliseconds Backoff::after(int failedTries, std::chrono::milliseconds longest) {
    // Capped before the shift, so a long run of failed tries cannot overflow it.
    const int doublings = std::clamp(failedTries - 1, 0, 16);
    const qint64 full = std::min<qint64>(First.count() << doublings, longest.count());
    return std::chrono::milliseconds(full / 2 + QRandomGenerator::global()->bounded(full / 2 + 1));
}

} // namespace brv
