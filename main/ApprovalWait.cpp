#include "ApprovalWait.h"

namespace brv {

ApprovalWait::ApprovalWait(std::function<int()> probe, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_probe(std::move(probe)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &ApprovalWait::probe);
}

bool ApprovalWait::exec() {
    if (m_cancelled)
        return false;
    m_timer.start();
    m_loop.exec();
    return m_approved;
}

void ApprovalWait::cancel() {
    m_cancelled = true;
    m_timer.stop();
    m_loop.quit();
}

void ApprovalWait::probe() {
    // The probe lets events run, so the user may cancel while it waits for its answer.
    const int answer = m_probe();
    if (m_cancelled)
        return;
    if (answer > 0) {
        m_approved = true;
        m_loop.quit();
        return;
    }
    m_timer.start();
}

} // namespace brv
