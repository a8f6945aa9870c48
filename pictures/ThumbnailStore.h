#pragma once

#include "FailedPictures.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <stop_token>
#include <vector>

namespace brv {

class ThumbnailChild;

// The thumbnail a helper makes of the picture at the size, empty when none is made. A picture on which a
// helper crashed or ran away is remembered in failed and never tried again; a refused one costs nothing to
// refuse again.
QByteArray ThumbnailOf(ThumbnailChild& child, const QString& path, int size, FailedPictures& failed);

// Thumbnails made on worker threads beside the program's events, ahead of the content indexes that carry
// them: a build asks whether its pictures are made and leaves their files for a later document until they
// are, so it never waits on a helper. A thumbnail is known for the file as it was asked for (its size and
// time of change) and is made again once the file changes. Ended with the object: helpers at work are ended
// at once and their pictures stay unknown.
class ThumbnailStore : public QObject {
    Q_OBJECT
public:
    // Failed pictures are remembered in iconPath, as every build of the program does.
    ThumbnailStore(const QString& iconPath, int thumbSize, QObject* parent = nullptr);
    ~ThumbnailStore() override;

    // Whether the thumbnail of each of the pictures is known, made or not; those not yet asked for are
    // started.
    bool Ready(const QStringList& paths);
    // The thumbnail made of the picture; empty when none was made or it is not yet known.
    QByteArray Thumbnail(const QString& path) const;
    // Forgets the thumbnails of all pictures but these and those asked for since the last call, so that
    // a build that waits for its pictures finds them whatever other builds keep meanwhile.
    void Keep(const QStringList& paths);

Q_SIGNALS:
    // Every thumbnail asked for so far is known.
    void made();

private:
    // A file's size and time of change, by which a thumbnail stays its own.
    struct Stamp {
        qint64 Size = -1;
        qint64 Changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp Of;
        bool Known = false;
        bool Asked = true;
        QByteArray Jpeg;
    };
    static Stamp stampOf(const QString& path);
    void startWorkers();
    void work(std::stop_token stop);

    const int m_thumbSize;
    FailedPictures m_failed;
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    QStringList m_queue;
    int m_working = 0;
    std::stop_source m_stop;
    std::vector<QFuture<void>> m_workers;
};

} // namespace brv
