#include "EventLoopWait.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace brv {

namespace {

struct RunningWait {
    QEventLoop* loop;
    bool* interrupted;
};

// The waits of the thread, outermost first.
std::vector<RunningWait>& runningWaits() {
    thread_local std::vector<RunningWait> waits;
    return waits;
}

} // namespace

void RunLoopUntil(QEventLoop& loop, const QDeadlineTimer& deadline, const std::function<bool()>& done) {
    bool woken = false;
    bool interrupted = false;
    runningWaits().push_back({&loop, &interrupted});
    const auto forget = qScopeGuard([&interrupted] {
        std::erase_if(runningWaits(),
                      [&](const RunningWait& wait) { return wait.interrupted == &interrupted; });
    });
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wakeUp, &QTimer::timeout, &loop, [&] {
        woken = true;
        loop.quit();
    });
    // Events queued before the wait began, such as a D-Bus call that came in with the one whose handler
    // waits, would otherwise stay queued until something new is posted: the wait lets them run too.
    QMetaObject::invokeMethod(
        &loop, [] {}, Qt::QueuedConnection);
    while (!done() && !interrupted && !deadline.hasExpired()) {
        woken = false;
        wakeUp.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        loop.exec();
        if (!done() && !woken)
            break; // the program is ending, or the wait was interrupted
    }
}

void InterruptWaits() {
    for (const RunningWait& wait : runningWaits()) {
        *wait.interrupted = true;
        wait.loop->quit();
    }
}

} // namespace brv
