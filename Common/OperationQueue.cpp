#include "OperationQueue.h"

#include "ScopedFlag.h"

namespace brv {

OperationQueue::Scope::Scope(OperationQueue& queue) : m_queue(queue) {
    ++m_queue.m_running;
}

OperationQueue::Scope::~Scope() {
    if (--m_queue.m_running == 0 && !m_queue.m_draining)
        m_queue.drain();
}

void OperationQueue::run(std::function<void()> work) {
    if (isBusy() || !m_waiting.empty()) {
        m_waiting.push_back(std::move(work));
        return;
    }
    const Scope running(*this);
    work();
}

void OperationQueue::drain() {
    // Each piece runs as an operation of its own, so work that arrives while it waits queues behind the rest.
    const ScopedFlag draining(m_draining);
    while (!m_waiting.empty()) {
        auto work = std::move(m_waiting.front());
        m_waiting.pop_front();
        const Scope running(*this);
        work();
    }
}

} // namespace brv
