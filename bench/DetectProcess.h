#pragma once

#include "BenchFolders.h"
#include "BusService.h"
#include "ProcessFigures.h"
#include "TestGateway.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace brv::bench {

// The benches run the detector on a session bus of their own, with no keyring and no one to answer a box.
inline bool onPrivateBus() {
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    if (QDBusConnection::sessionBus().isConnected())
        return true;
    std::fprintf(stderr, "no session bus: run it under dbus-run-session\n");
    return false;
}

// Lets this program's events run (the test gateway answers the detector meanwhile) until the test holds,
// looking every interval; false when the time ran out first.
inline bool letEventsRun(const std::function<bool()>& until, int timeoutMs, int intervalMs = 20) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!until()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(intervalMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void pause(int milliseconds) {
    letEventsRun([] { return false; }, milliseconds, milliseconds);
}

// What /proc tells of a process, in KiB; all 0 once it is gone.
struct ProcessMemory {
    qint64 rssAnon = 0;
    qint64 rss = 0;
    qint64 hwm = 0;
};

inline ProcessMemory memoryOf(qint64 pid) {
    ProcessMemory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    const auto value = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            memory.rssAnon = value(line);
        else if (line.startsWith("VmRSS:"))
            memory.rss = value(line);
        else if (line.startsWith("VmHWM:"))
            memory.hwm = value(line);
    }
    return memory;
}

// Settings that lead the detector to the test gateway, in the file the bench's folders name.
inline bool writeDetectSettings(const QString& root, const test::TestGateway& gateway) {
    QFile settings(root + QStringLiteral("/machine.reg"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
        "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n\"URL\"=\"" +
        gateway.url().toUtf8() + "\"\n");
    return true;
}

// The real BRV_Tx_Detect, started on this program's session bus as the tray program starts it. Calls go out
// without blocking this program, whose test gateway the detector talks to.
class DetectProcess {
public:
    static QString busName() { return QStringLiteral("brv_tx_detect.command"); }

    // Starts the program; a detector already on the bus is refused, its figures would not be this one's.
    bool launch(QString* error) {
        if (BusService::hasOwner(busName())) {
            *error = QStringLiteral("a detector runs on this bus already: run the bench on a bus of its own");
            return false;
        }
        if (!BusService::ensureStarted(busName(), QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Detect"), {},
                                       10000)) {
            *error = QStringLiteral("the detector did not start");
            return false;
        }
        m_pid = BusService::ownerPid(busName());
        m_bus = std::make_unique<QDBusInterface>(busName(), BusService::objectPath(), busName());
        m_bus->setTimeout(600000);
        return true;
    }

    // StartD, then CommStatus 1 as the tray program passes it on; while it runs, sample is called.
    bool start(const std::function<void()>& sample = {}) {
        return call(QStringLiteral("StartD"), sample) && setCommStatus(1);
    }

    bool call(const QString& member, const std::function<void()>& sample = {}) {
        QDBusPendingCallWatcher pending(m_bus->asyncCall(member));
        const bool done = letEventsRun(
            [&] {
                if (sample)
                    sample();
                return pending.isFinished();
            },
            600000, sample ? 1 : 20);
        return done && !pending.isError();
    }

    // A property written without blocking, as the tray program writes it.
    bool setCommStatus(int status) {
        QDBusInterface properties(busName(), BusService::objectPath(),
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        QDBusPendingCallWatcher pending(properties.asyncCall(QStringLiteral("Set"), busName(),
                                                             QStringLiteral("CommStatus"),
                                                             QVariant::fromValue(QDBusVariant(status))));
        return letEventsRun([&] { return pending.isFinished(); }, 600000) && !pending.isError();
    }

    // Quit, then waits until the program has gone from the bus.
    bool quit() {
        QDBusPendingCallWatcher pending(m_bus->asyncCall(QStringLiteral("Quit")));
        return letEventsRun([] { return !BusService::hasOwner(busName()); }, 60000);
    }

    // Waits until the program has used no CPU for the quiet span: what it was doing is over.
    bool settle(int quietMs, int timeoutMs, const std::function<void()>& sample = {}) {
        qint64 used = cpuMsOf(m_pid);
        QDeadlineTimer quiet(quietMs);
        return letEventsRun(
            [&] {
                if (sample)
                    sample();
                const qint64 now = cpuMsOf(m_pid);
                // One clock tick of the 100 ms check timer is no work.
                if (now - used > 10) {
                    used = now;
                    quiet.setRemainingTime(quietMs);
                }
                return quiet.hasExpired();
            },
            timeoutMs, sample ? 1 : 20);
    }

    qint64 pid() const { return m_pid; }

private:
    qint64 m_pid = 0;
    std::unique_ptr<QDBusInterface> m_bus;
};

} // namespace brv::bench
