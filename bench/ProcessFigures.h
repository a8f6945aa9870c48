#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <unistd.h>

namespace brv::bench {

// The clock ticks of user and system time the process has used; -1 once it is gone.
inline long long cpuTicksOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks: utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// The milliseconds of CPU (user and system) the process has used; -1 once it is gone.
inline qint64 cpuMsOf(qint64 pid) {
    const long long ticks = cpuTicksOf(pid);
    return ticks < 0 ? -1 : ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// The sizes named on the command line, or the defaults when none is.
inline QList<int> sizesFromArguments(int argc, char** argv, QList<int> defaults) {
    if (argc <= 1)
        return defaults;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    return sizes;
}

} // namespace brv::bench
