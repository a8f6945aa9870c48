#include "EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>

namespace brv {

void RunLoopUntil(QEventLoop& loop, const QDeadlineTimer& deadline, const std::function<bool()>& done) {
    bool woken = false;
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
    while (!done() && !deadline.hasExpired()) {
        woken = false;
        wakeUp.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        loop.exec();
        if (!done() && !woken)
            break; // the program is ending
    }
}

} // namespace brv
