#pragma once

#include "brvcomm_export.h"

#include <QDeadlineTimer>
#include <functional>

class QEventLoop;

namespace brv {

// Runs the loop, and with it the program's timers, D-Bus calls and windows, until done() holds, the deadline
// has passed or the program ends; whoever makes done() hold quits the loop. A wait nested inside this one
// keeps this loop from returning until it ends; the deadline still goes by the monotonic clock.
BRVCOMM_EXPORT void RunLoopUntil(QEventLoop& loop, const QDeadlineTimer& deadline,
                                 const std::function<bool()>& done);

// Ends every wait of this thread that runs now, as if the program were ending: an exchange that waits for
// its answer fails at once. Waits begun afterwards run as usual.
BRVCOMM_EXPORT void InterruptWaits();

} // namespace brv
