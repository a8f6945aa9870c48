#pragma once

#include "FileLister.h"
#include "cChangedFile.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <functional>

namespace brv::bench {

// Files spread over folders of 100, two levels deep, as media collections tend to be: the path of file i.
inline QString treeFile(const QString& root, int i) {
    return QStringLiteral("%1/album%2/disc%3/track %4.mp3")
        .arg(root)
        .arg(i / 1000)
        .arg((i / 100) % 10)
        .arg(i);
}

inline void makeTree(const QString& root, int files) {
    for (int i = 0; i < files; ++i) {
        const QString path = treeFile(root, i);
        if (i % 100 == 0)
            QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
}

// The rows of every file of the tree in a netcast folder of key 1, as the detector would have recorded them.
inline bool recordTree(DbConnection& db, const QString& media) {
    DbConnection::Transaction transaction(db);
    bool ok = db.exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media});
    FileLister::listTree(media, [&](ListedFile&& f) {
        ok = ok &&
             db.exec("insert into files ([Filename], [Path], [FolderKey], [Size], [ModDateTime], "
                     "[CreateDateTime], [Attributes], [UserKey], [New], [Changed], [Renamed], [Deleted], "
                     "[Version]) values (?, ?, 1, ?, ?, ?, ?, 1, 0, 0, 0, 0, 1)",
                     {f.name, f.folder + f.name, f.size, DbFileTime(f.modified), DbFileTime(f.created),
                      AttrArchive | (f.readOnly ? AttrReadOnly : 0)});
    });
    return ok && transaction.commit();
}

// The fastest of some runs, in milliseconds.
inline double bestOf(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace brv::bench
