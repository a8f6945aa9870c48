#include "ThumbnailStore.h"

#include "ThumbnailChild.h"

#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace brv {

namespace {

// A picture may take a helper up to its memory limit: two at a time keep a folder of costly pictures from
// filling the machine's memory, and a small picture of another folder does not wait behind one large one.
int workerLimit() {
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

} // namespace

QByteArray ThumbnailOf(ThumbnailChild& child, const QString& path, int size, FailedPictures& failed) {
    if (failed.Contains(path))
        return {};
    QByteArray jpeg;
    switch (child.Make(path, size, jpeg)) {
    case ThumbnailChild::Outcome::Made:
        return jpeg;
    case ThumbnailChild::Outcome::Failed:
        failed.Add(path);
        return {};
    case ThumbnailChild::Outcome::NoPicture:
    case ThumbnailChild::Outcome::Unavailable:
    case ThumbnailChild::Outcome::Stopped:
        return {};
    }
    return {};
}

ThumbnailStore::ThumbnailStore(const QString& iconPath, int thumbSize, QObject* parent)
    : QObject(parent), m_thumbSize(thumbSize), m_failed(FailedPictures::FileIn(iconPath)) {}

ThumbnailStore::~ThumbnailStore() {
    m_stop.request_stop();
    for (QFuture<void>& worker : m_workers)
        worker.waitForFinished();
}

ThumbnailStore::Stamp ThumbnailStore::stampOf(const QString& path) {
    const QFileInfo file(path);
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

bool ThumbnailStore::Ready(const QStringList& paths) {
    bool ready = true;
    const std::lock_guard lock(m_lock);
    for (const QString& path : paths) {
        const Stamp stamp = stampOf(path);
        const auto found = m_entries.find(path);
        if (found != m_entries.end() && found->Of == stamp) {
            found->Asked = true;
            ready = ready && found->Known;
            continue;
        }
        // A picture changed while it waited is still in the queue; a new one cannot be.
        const bool queued = found != m_entries.end() && m_queue.contains(path);
        m_entries.insert(path, {stamp, false, true, {}});
        if (!queued)
            m_queue << path;
        ready = false;
    }
    startWorkers();
    return ready;
}

QByteArray ThumbnailStore::Thumbnail(const QString& path) const {
    const std::lock_guard lock(m_lock);
    const auto entry = m_entries.constFind(path);
    return entry != m_entries.cend() && entry->Known ? entry->Jpeg : QByteArray();
}

void ThumbnailStore::Keep(const QStringList& paths) {
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    const std::lock_guard lock(m_lock);
    // A picture still being made stays, so that it is not started twice.
    m_entries.removeIf([&](const QHash<QString, Entry>::iterator entry) {
        return entry->Known && !entry->Asked && !wanted.contains(entry.key());
    });
    for (Entry& entry : m_entries)
        entry.Asked = false;
}

// Called with the lock held.
void ThumbnailStore::startWorkers() {
    std::erase_if(m_workers, [](const QFuture<void>& worker) { return worker.isFinished(); });
    while (m_working < workerLimit() && m_working < m_queue.size()) {
        ++m_working;
        m_workers.push_back(QtConcurrent::run([this, stop = m_stop.get_token()] { work(stop); }));
    }
}

// The helper lives on the worker's thread, where it was made, for as long as the worker finds pictures.
void ThumbnailStore::work(std::stop_token stop) {
    ThumbnailChild child;
    child.setStop(stop);
    for (;;) {
        QString path;
        Stamp stamp;
        {
            const std::lock_guard lock(m_lock);
            if (stop.stop_requested())
                return;
            if (m_queue.isEmpty()) {
                if (--m_working == 0)
                    QMetaObject::invokeMethod(this, &ThumbnailStore::made, Qt::QueuedConnection);
                return;
            }
            path = m_queue.takeFirst();
            stamp = m_entries.value(path).Of;
        }
        QByteArray jpeg = ThumbnailOf(child, path, m_thumbSize, m_failed);
        const std::lock_guard lock(m_lock);
        if (stop.stop_requested())
            return;
        // A file changed meanwhile was asked for again and is made afresh.
        const auto entry = m_entries.find(path);
        if (entry != m_entries.end() && entry->Of == stamp) {
            entry->Known = true;
            entry->Jpeg = std::move(jpeg);
        }
    }
}

} // namespace brv
