#pragma once

#include "ThumbnailChild.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QEventLoop;

namespace brv {

// The thumbnails of a list of pictures, made on every core at once: each worker keeps one thumbnail helper
// for the pictures it takes, one after another. Ended with the object: pictures not yet started are dropped,
// those being made are waited for.
class ThumbnailBatch {
public:
    // How one worker makes a picture's thumbnail with its helper; empty when none is made.
    using Maker = std::function<QByteArray(ThumbnailChild&, const QString&)>;

    ThumbnailBatch(QStringList paths, Maker maker);
    ~ThumbnailBatch();
    ThumbnailBatch(const ThumbnailBatch&) = delete;
    ThumbnailBatch& operator=(const ThumbnailBatch&) = delete;

    // The thumbnail of the index-th picture, waited for; on the program's main thread its events run
    // meanwhile, so the windows stay live.
    QByteArray Result(qsizetype index);

private:
    void work();

    const QStringList m_paths;
    const Maker m_maker;
    std::mutex m_lock;
    std::condition_variable m_done;
    std::vector<std::optional<QByteArray>> m_results;
    qsizetype m_next = 0;
    bool m_cancelled = false;
    // The main thread's wait, ended by each result.
    QEventLoop* m_waiting = nullptr;
    std::vector<QFuture<void>> m_workers;
};

} // namespace brv
