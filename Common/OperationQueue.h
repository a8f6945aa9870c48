#pragma once

#include <QObject>
#include <deque>
#include <functional>

namespace brv {

// Runs a program's service operations one at a time. A wait inside an operation lets events run, so a bus
// call or a timer can arrive in the middle of it; what arrives then waits its turn instead of changing state
// that the running operation still uses. Operations run in the order they were asked for.
class OperationQueue {
public:
    // Marks an operation running for as long as it lives; when the last one ends, the work that waited runs.
    class Scope {
    public:
        explicit Scope(OperationQueue& queue);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OperationQueue& m_queue;
    };

    bool isBusy() const { return m_running > 0; }
    // Runs the work now when nothing runs, else once everything before it has run.
    void run(std::function<void()> work);

private:
    void drain();

    int m_running = 0;
    bool m_draining = false;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace brv
