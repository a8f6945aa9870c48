/*
 * Runs a maker over a list of paths on worker threads and hands each result out by index. Each
 * worker takes the next index under one lock, makes the thumbnail without holding it, then stores
 * the result under the lock again. Storing wakes blocked callers and any main-thread event loop.
 * Results are optional, so a picture not yet made differs from one that gave an empty thumbnail.
 */
#include "ThumbnailBatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace brv {

ThumbnailBatch::ThumbnailBatch(QStringList paths, Maker maker)
    : m_paths(std::move(paths)), m_maker(std::move(maker)), m_results(size_t(m_paths.size())) {
    // No more workers than paths: an empty list starts none.
    const qsizetype workers = std::min<qsizetype>(std::max(QThread::idealThreadCount(), 1), m_paths.size());
    for (qsizetype i = 0; i < workers; ++i)
        m_workers.push_back(QtConcurrent::run([this] { work(); }));
}

ThumbnailBatch::~ThumbnailBatch() {
    {
        const std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    for (QFuture<void>& worker : m_workers)
        worker.waitForFinished();
}

// The helper lives on the worker's thread, where it was made, for as long as the worker takes pictures.
void ThumbnailBatch::work() {
    ThumbnailChild child;
    for (;;) {
        qsizetype index = 0;
        {
            const std::lock_guard lock(m_lock);
            if (m_cancelled || m_next >= m_paths.size())
                return;
            index = m_next++;
        }
        QByteArray jpeg = m_maker(child, m_paths[index]);
        const std::lock_guard lock(m_lock);
        m_results[size_t(index)] = std::move(jpeg);
        m_done.notify_all();
        // The quit is queued to the thread of the waiting loop, where that loop runs.
        if (m_waiting)
            QMetaObject::invokeMethod(m_waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }
}

QByteArray ThumbnailBatch::Result(qsizetype index) {
    std::unique_lock lock(m_lock);
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
        while (!m_results[size_t(index)].has_value()) {
            QEventLoop loop;
            m_waiting = &loop;
            lock.unlock();
            loop.exec();
            lock.lock();
            m_waiting = nullptr;
        }
    }
    // Off the main thread this waits on the condition variable; on it, the loop above has already
    // seen the result, so this returns at once.
    m_done.wait(lock, [&] { return m_results[size_t(index)].has_value(); });
    return *m_results[size_t(index)];
}

} // namespace brv
