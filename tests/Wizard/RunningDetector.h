#pragma once

#include "BusService.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

// The detector as the tray program runs it: the real program started on the session bus, started (StartD),
// and told of the connection state.
class RunningDetector {
public:
    bool start() {
        if (!BusService::ensureStarted(kDetector, QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Detect"), {},
                                       10000))
            return false;
        m_detector = std::make_unique<QDBusInterface>(kDetector, BusService::objectPath(), kDetector);
        m_detector->setTimeout(150000);
        // The start opens a session with the gateway of this process, so the call must not block it.
        QDBusPendingCallWatcher started(m_detector->asyncCall("StartD"));
        return QTest::qWaitFor([&] { return started.isFinished(); }, 20000) && !started.isError() &&
               setCommStatus(1);
    }
    bool setCommStatus(int status) { return m_detector->setProperty("CommStatus", status); }
    // Ends the program as a crash or a power cut would, in the middle of whatever it does.
    bool killHard() {
        const int pid = m_detector->property("PID").toInt();
        m_detector.reset();
        return pid > 1 && ::kill(pid, SIGKILL) == 0 &&
               QTest::qWaitFor([] { return !BusService::hasOwner(kDetector); }, 10000);
    }
    ~RunningDetector() {
        if (!m_detector)
            return;
        m_detector->asyncCall("Quit");
        EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kDetector); }, 10000));
    }

private:
    static inline const QString kDetector = QStringLiteral("brv_tx_detect.command");
    std::unique_ptr<QDBusInterface> m_detector;
};

} // namespace brv::test
