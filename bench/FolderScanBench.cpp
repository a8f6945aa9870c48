// How long the wizard takes to prepare a new folder of 100,000 files (the count of a large folder, the walk
// with the exclusion rules and the rows written in one transaction), beside the plain walk
// `find -printf '%s %T@\n'` on the same tree. Goal: within twice the walk plus 3 s.
#include "Database.h"
#include "FolderPreparation.h"
#include "ScriptedPrompter.h"
#include "cExclusionMgr.h"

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

double timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The walk must be GNU find's, or the comparison means nothing.
bool isGnuFind() {
    QProcess find;
    find.start(QStringLiteral("find"), {QStringLiteral("--version")});
    return find.waitForFinished(10'000) && find.readAllStandardOutput().contains("GNU findutils");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!isGnuFind()) {
        std::fprintf(stderr, "GNU find is needed for the comparison (package findutils).\n");
        return 1;
    }
    constexpr int kFiles = 100'000;
    constexpr int kRounds = 3;
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("media"));
    makeTree(tree, kFiles);
    QString error;
    auto db = brv::OpenDatabase(dir.filePath(QStringLiteral("data")), error);
    if (!db) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(error));
        return 1;
    }
    brv::cExclusionMgr exclusions;
    exclusions.Load(*db);
    brv::ScriptedPrompter prompter;
    brv::Prompter::setCurrent(&prompter);

    double scan = 1e300;
    double walk = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        db->exec(QStringLiteral("delete from files"));
        db->exec(QStringLiteral("delete from folders"));
        // The large-folder question is answered Yes.
        prompter.answerMessage(brv::Prompter::Yes);
        qint32 key = 0;
        scan = std::min(scan, timed([&] {
                            brv::FolderPreparation preparation(*db, exclusions);
                            QString path = tree;
                            bool isNew = false;
                            key = preparation.PrepareFolder(path, isNew);
                        }));
        const int rows = db->scalar(QStringLiteral("select count(*) from files")).toInt();
        if (key <= 0 || rows != kFiles) {
            std::fprintf(stderr, "the preparation failed: key %d, %d rows\n", key, rows);
            return 1;
        }
        walk = std::min(walk, timed([&] {
                            QProcess find;
                            find.setStandardOutputFile(QProcess::nullDevice());
                            find.start(QStringLiteral("find"),
                                       {tree, QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
                            find.waitForFinished(-1);
                        }));
    }
    const double goal = 2 * walk + 3000;
    std::printf("%d files: preparation into the database %8.1f ms, find walk %8.1f ms, goal %8.1f ms: %s\n",
                kFiles, scan, walk, goal, scan <= goal ? "met" : "MISSED");
    brv::Prompter::setCurrent(nullptr);
    return 0;
}
