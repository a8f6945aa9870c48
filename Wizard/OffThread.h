#pragma once

#include <QEventLoop>
#include <QThread>
#include <memory>
#include <utility>

namespace brv {

// Runs the job on a thread of its own and returns when it is done, letting this thread's events run
// meanwhile, so the windows stay live and a Cancel reaches the job (through a flag it polls).
template <class Job> void RunOffThread(Job&& job) {
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(std::forward<Job>(job)));
    // The worker's signal arrives queued, so it cannot be missed before the loop runs.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
}

} // namespace brv
