#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace brv::test {

// The peak resident memory of a process in bytes (its VmHWM), since it began or since its peak was last
// reset; this process when pid is 0. -1 when it cannot be read, as for a process that is gone.
inline qint64 PeakMemory(qint64 pid = 0) {
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts this process's peak afresh at the memory it holds now.
inline void ResetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace brv::test
