#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>

namespace brv {

// Limits the calling process sets on itself before it touches untrusted data: the kernel ends it, or fails
// its allocations, past them.
class ProcessLimits {
public:
    // Heap and other private memory the process may hold. Not set under the address sanitizer, whose shadow
    // memory alone is far larger.
    static bool LimitMemory(qint64 bytes);
    // The process is ended (SIGXCPU) once it has used that many more seconds of processor time from now.
    static bool LimitProcessorFromNow(int seconds);
    // Once the process has used `time` more of processor time from now, it writes `lastWords` (at most
    // 64 bytes) to its standard output and ends: how a helper answers for work that ran over, however busy
    // the machine is. A time of zero takes it back. Nothing else may write to standard output meanwhile.
    static bool AnswerAfterProcessorTime(std::chrono::microseconds time, const QByteArray& lastWords);
    // The processor time the calling thread has used so far.
    static std::chrono::microseconds ThreadProcessorTime();
};

} // namespace brv
