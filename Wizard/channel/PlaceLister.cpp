#include "PlaceLister.h"

#include <QDeadlineTimer>
#include <memory>

namespace brv {

namespace {

// Longer than a local folder ever takes, short enough that a hung mount does not stop the program closing.
constexpr int kEndingWaitMs = 2000;

} // namespace

PlaceLister::~PlaceLister() {
    const QDeadlineTimer deadline(kEndingWaitMs);
    for (const QPointer<QThread>& thread : std::as_const(m_threads))
        if (thread)
            thread->wait(deadline);
}

void PlaceLister::List(const QString& path, Done done) {
    const quint64 request = ++m_latest;
    auto listing = std::make_shared<FolderListXml>();
    // A thread is waited for only briefly and at the end: one caught in a file system that does not answer
    // ends with the process.
    QThread* thread = QThread::create([path, listing] { *listing = GetFolderListXml(path); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, request, listing, done = std::move(done)] {
        m_threads.removeAll(thread);
        if (request != m_latest)
            return;
        done(*listing);
        if (request == m_latest)
            setBusy(false);
    });
    setBusy(true);
    thread->start();
}

void PlaceLister::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

} // namespace brv
