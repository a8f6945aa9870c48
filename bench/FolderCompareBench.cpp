// How long a full comparison of a netcast folder takes when nothing changed, beside the time the plain walk
// `find -printf '%s %T@\n'` needs on the same tree. Goal: within twice the walk.
#include "cFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Files spread over folders of 100, two levels deep, as media collections tend to be.
void makeTree(const QString& root, int files) {
    for (int i = 0; i < files; ++i) {
        const QString folder =
            QStringLiteral("%1/album%2/disc%3").arg(root).arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile f(QStringLiteral("%1/track %2.mp3").arg(folder).arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
}

double bestOf(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const int files : {10000, 100000}) {
        QTemporaryDir dir;
        makeTree(dir.path(), files);
        brv::cFolder folder(dir.path(), 1);
        folder.Fill();
        const double compare = bestOf(3, [&] {
            folder.Check();
            folder.Changes().clear();
        });
        const double walk = bestOf(3, [&] {
            QProcess find;
            find.setStandardOutputFile(QProcess::nullDevice());
            find.start(QStringLiteral("find"),
                       {dir.path(), QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
            find.waitForFinished(-1);
        });
        std::printf("%6d files: comparison %8.1f ms, find walk %8.1f ms, ratio %.2f\n", files, compare, walk,
                    compare / walk);
    }
    return 0;
}
