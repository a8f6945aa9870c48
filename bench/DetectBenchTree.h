#pragma once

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
