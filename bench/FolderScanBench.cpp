// How long the wizard takes to prepare a new folder (the count of a large folder, the walk with the exclusion
// rules and the rows written in one transaction into a fresh database), and to prepare it again once one file
// in a hundred was renamed (each paired with its row), beside GNU find's walk `find -printf '%s %T@\n'` of
// the same tree, at 10,000, 100,000 and 300,000 files (or the counts given as arguments). Goal for a new
// folder: within twice the walk. Each side is measured in CPU time (user and system, the worker threads of
// the preparation included) and in wall time; the rounds alternate, so a busy moment of the machine weighs on
// all alike.
#include "DetectBenchTree.h"
#include "FolderPreparation.h"
#include "ScriptedPrompter.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuMs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Every round's CPU and wall milliseconds: the fastest is the figure, the slowest shows the spread.
struct Figures {
    std::vector<double> cpu;
    std::vector<double> wall;

    // Runs the work once, charging the CPU time of this process (who RUSAGE_SELF) or of its waited-for
    // children (RUSAGE_CHILDREN).
    template <typename Work> void measure(int who, Work&& work) {
        const double cpuBefore = cpuMs(who);
        QElapsedTimer timer;
        timer.start();
        work();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs(who) - cpuBefore);
    }
    static double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
    static double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
};

// The median of the ratios of rounds run one after the other: a second view that a moment of load on one
// side only moves little.
double medianRatio(const std::vector<double>& figures, const std::vector<double>& references) {
    std::vector<double> ratios;
    for (size_t i = 0; i < figures.size(); ++i)
        ratios.push_back(figures[i] / references[i]);
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// The machine's cores and its load, which the figures depend on.
void printMachine(const char* when) {
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load =
        loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().trimmed() : QByteArray("?");
    std::printf("%s: %d cores, load average %s\n", when, QThread::idealThreadCount(), load.constData());
}

// The walk must be GNU find's, or the comparison means nothing.
bool isGnuFind() {
    QProcess find;
    find.start(QStringLiteral("find"), {QStringLiteral("--version")});
    return find.waitForFinished(10'000) && find.readAllStandardOutput().contains("GNU findutils");
}

// Prepares the tree into the database, measured where figures are given; false, with the reason told, when
// the rows are not all there.
bool prepare(brv::DbConnection& db, const QString& tree, int files, Figures* figures) {
    brv::cExclusionMgr exclusions;
    exclusions.Load(db);
    qint32 key = 0;
    const auto work = [&] {
        brv::FolderPreparation preparation(db, exclusions);
        QString path = tree;
        bool isNew = false;
        key = preparation.PrepareFolder(path, isNew);
    };
    if (figures)
        figures->measure(RUSAGE_SELF, work);
    else
        work();
    const int rows = db.scalar(QStringLiteral("select count(*) from files")).toInt();
    if (key <= 0 || rows != files) {
        std::fprintf(stderr, "the preparation failed: key %d, %d rows\n", key, rows);
        return false;
    }
    return true;
}

// A database made anew in the folder; none, with the reason told, when it cannot be.
std::unique_ptr<brv::DbConnection> freshDatabase(const QString& dataFolder) {
    QDir(dataFolder).removeRecursively();
    QString error;
    auto db = brv::OpenDatabase(dataFolder, error);
    if (!db)
        std::fprintf(stderr, "no database: %s\n", qPrintable(error));
    return db;
}

// Prepares the tree as a new folder of a fresh database.
bool prepareOnce(const QString& dataFolder, const QString& tree, int files, brv::ScriptedPrompter& prompter,
                 Figures& figures) {
    const auto db = freshDatabase(dataFolder);
    // The large-folder question is answered Yes.
    prompter.answerMessage(brv::Prompter::Yes);
    return db && prepare(*db, tree, files, &figures);
}

// The tree's file i renamed in its folder, or back.
bool renameTreeFile(const QString& tree, int i, bool back) {
    const QString path = brv::bench::treeFile(tree, i);
    const QString renamed = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("renamed.mp3");
    return back ? QFile::rename(renamed, path) : QFile::rename(path, renamed);
}

// Prepares the tree again, as a folder netcast before whose files were renamed in one of a hundred since:
// each keeps its row, flagged renamed.
bool prepareAgainOnce(const QString& dataFolder, const QString& tree, int files,
                      brv::ScriptedPrompter& prompter, Figures& figures) {
    const auto db = freshDatabase(dataFolder);
    prompter.answerMessage(brv::Prompter::Yes);
    if (!db || !prepare(*db, tree, files, nullptr) ||
        !db->exec(QStringLiteral("update files set [new]=0, [wizardchange]=0")))
        return false;
    bool ok = true;
    for (int i = 0; i < files; i += 100)
        ok = renameTreeFile(tree, i, false) && ok;
    ok = ok && prepare(*db, tree, files, &figures);
    const int renamed = db->scalar(QStringLiteral("select count(*) from files where [renamed]<>0")).toInt();
    for (int i = 0; i < files; i += 100)
        renameTreeFile(tree, i, true);
    if (ok && renamed != (files + 99) / 100) {
        std::fprintf(stderr, "%d files of %d kept their rows\n", renamed, (files + 99) / 100);
        return false;
    }
    return ok;
}

void walkOnce(const QString& tree, Figures& figures) {
    figures.measure(RUSAGE_CHILDREN, [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
        find.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!isGnuFind()) {
        std::fprintf(stderr, "GNU find is needed for the comparison (package findutils).\n");
        return 1;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10'000, 100'000, 300'000};
    brv::ScriptedPrompter prompter;
    brv::Prompter::setCurrent(&prompter);
    printMachine("before");
    bool allMet = true;
    for (const int files : sizes) {
        QTemporaryDir dir;
        const QString tree = dir.filePath(QStringLiteral("media"));
        brv::bench::makeTree(tree, files);
        const int rounds = files <= 10'000 ? 21 : files <= 100'000 ? 7 : 5;
        Figures scan;
        Figures again;
        Figures walk;
        const QString data = dir.filePath(QStringLiteral("data"));
        for (int round = 0; round < rounds; ++round) {
            if (!prepareOnce(data, tree, files, prompter, scan) ||
                !prepareAgainOnce(data, tree, files, prompter, again))
                return 1;
            walkOnce(tree, walk);
        }
        // The goal is a new folder's; a folder prepared again rewrites every row it has, and is shown beside.
        for (const auto& [what, figures] : {std::pair{"preparation", &scan}, {"again, 1% renamed", &again}}) {
            const double cpuRatio = Figures::best(figures->cpu) / Figures::best(walk.cpu);
            const double wallRatio = Figures::best(figures->wall) / Figures::best(walk.wall);
            const bool met = cpuRatio <= 2.0 && wallRatio <= 2.0;
            const char* verdict = met ? " (goal at most 2.00): met" : " (goal at most 2.00): MISSED";
            if (figures == &scan)
                allMet = allMet && met;
            std::printf("%6d files, %2d rounds, best (slowest) ms: %s CPU %7.1f (%7.1f) wall %7.1f (%7.1f) "
                        "| find CPU %7.1f (%7.1f) wall %7.1f (%7.1f) | ratio CPU %.2f wall %.2f%s; median "
                        "ratio of the rounds CPU %.2f wall %.2f\n",
                        files, rounds, what, Figures::best(figures->cpu), Figures::worst(figures->cpu),
                        Figures::best(figures->wall), Figures::worst(figures->wall), Figures::best(walk.cpu),
                        Figures::worst(walk.cpu), Figures::best(walk.wall), Figures::worst(walk.wall),
                        cpuRatio, wallRatio, figures == &scan ? verdict : "",
                        medianRatio(figures->cpu, walk.cpu), medianRatio(figures->wall, walk.wall));
        }
        std::fflush(stdout);
    }
    printMachine("after");
    brv::Prompter::setCurrent(nullptr);
    return allMet ? 0 : 2;
}
