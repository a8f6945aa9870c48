#pragma once

#include <QByteArray>
#include <QDir>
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

// What the threads of a process have done so far: their time on a processor in nanoseconds, and how often one
// of them went to sleep, each a wake-up to come. Exact where the clock ticks of cpuTicksOf are coarse; a
// thread that has ended no longer counts.
struct ThreadWork {
    qint64 runNs = 0;
    qint64 sleeps = 0;
};

inline ThreadWork threadWorkOf(qint64 pid) {
    ThreadWork work;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            work.runNs += schedstat.readAll().split(' ').value(0).toLongLong();
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                work.sleeps += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return work;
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
