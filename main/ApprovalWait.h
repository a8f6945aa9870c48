#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace brv {

// Waits for the account's approval: asks the probe again at every interval, letting the program's events run
// in between, until the probe answers above 0 or the wait is cancelled (by the approval window).
class ApprovalWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultInterval{2'000};

    explicit ApprovalWait(std::function<int()> probe, std::chrono::milliseconds interval = DefaultInterval,
                          QObject* parent = nullptr);

    // True once approved, false when cancelled.
    bool exec();
    bool isCancelled() const { return m_cancelled; }

public Q_SLOTS:
    void cancel();

private:
    void probe();

    std::function<int()> m_probe;
    QTimer m_timer;
    QEventLoop m_loop;
    bool m_cancelled = false;
    bool m_approved = false;
};

} // namespace brv
