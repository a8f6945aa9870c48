#include "ProcessLimits.h"

#include <sys/resource.h>

namespace brv {

namespace {

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

bool ProcessLimits::LimitMemory(qint64 bytes) {
    if (underAddressSanitizer())
        return true;
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return setrlimit(RLIMIT_DATA, &limit) == 0;
}

bool ProcessLimits::LimitProcessorFromNow(int seconds) {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0)
        return false;
    // The hard limit stays where it is, so the next picture can move the soft one on again.
    limit.rlim_cur = used + rlim_t(seconds);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_CPU, &limit) == 0;
}

} // namespace brv
