#pragma once

#include <QtGlobal>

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
};

} // namespace brv
