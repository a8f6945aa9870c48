#include "ProcessLimits.h"

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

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

// What the process writes when its processor time runs out: kept where the signal handler finds it.
std::array<char, 64> g_lastWords{};
size_t g_lastWordsSize = 0;

void answerAndEnd(int) {
    size_t written = 0;
    while (written < g_lastWordsSize) {
        const ssize_t n = ::write(STDOUT_FILENO, g_lastWords.data() + written, g_lastWordsSize - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    _exit(0);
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

bool ProcessLimits::AnswerAfterProcessorTime(std::chrono::microseconds time, const QByteArray& lastWords) {
    itimerval timer{};
    if (time.count() <= 0)
        return setitimer(ITIMER_PROF, &timer, nullptr) == 0;
    if (size_t(lastWords.size()) > g_lastWords.size())
        return false;
    // The timer is off while the words change, so the handler never reads them half written.
    if (setitimer(ITIMER_PROF, &timer, nullptr) != 0)
        return false;
    std::memcpy(g_lastWords.data(), lastWords.constData(), size_t(lastWords.size()));
    g_lastWordsSize = size_t(lastWords.size());
    struct sigaction action {};
    action.sa_handler = answerAndEnd;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0)
        return false;
    timer.it_value.tv_sec = time_t(time.count() / 1'000'000);
    timer.it_value.tv_usec = suseconds_t(time.count() % 1'000'000);
    return setitimer(ITIMER_PROF, &timer, nullptr) == 0;
}

std::chrono::microseconds ProcessLimits::ThreadProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::microseconds(now.tv_nsec / 1000);
}

} // namespace brv
