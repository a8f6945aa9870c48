// Time to build the content index of a folder of 10,000 files without images, every Files row flagged New
// and every file on the disk, with the wizard's builder and the detector's; then the time to settle the
// delivered document.
#include "BenchFolders.h"
#include "ChangeIndex.h"
#include "cWorkFolder.h"
#include "index/BRV_ContentIndex.h"
#include "pictures/MFreeImage.h"
#include "store/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace brv;

namespace {

// Every build must list exactly this many files, or timeBuild counts the run as failed.
constexpr int kFiles = 10000;
// Odd, so the median is one of the measured times and not an average of two.
constexpr int kRuns = 3;
// File i takes extension i mod 8, so each of the eight extensions recurs 1,250 times.
const char* const kExtensions[] = {"mp3", "mp4", "doc", "txt", "pdf", "wav", "avi", "zip"};

// Records one New folder and kFiles New files in one transaction, also writing each 5-byte file to
// disk; any failed write or insert returns false before the commit.
bool makeFolder(DbConnection& db, const QString& folder) {
    DbConnection::Transaction transaction(db);
    if (!db.exec("insert into folders ([Folder], [UserKey], [New]) values (?, 1, 1)", {folder}))
        return false;
    const qint32 folderKey = db.scalar("select last_insert_rowid()").toInt();
    for (int i = 0; i < kFiles; ++i) {
        // Every fourth file (i = 0, 4, 8…) goes in the Live subfolder, which main makes
        // beforehand.
        const QString sub = i % 4 == 0 ? QStringLiteral("/Live") : QString();
        const QString name = QStringLiteral("track%1.%2").arg(i).arg(kExtensions[i % std::size(kExtensions)]);
        const QString path = folder + sub + "/" + name;
        QFile file(path);
        // The write must return 5, the length of "media", to match the Size of 5 in the file's
        // row.
        if (!file.open(QIODevice::WriteOnly) || file.write("media") != 5)
            return false;
        if (!db.exec("insert into files ([FolderKey], [UserKey], [Filename], [Path], [Size], [ModDateTime], "
                     "[Title], [Description], [Version], [New]) values (?, 1, ?, ?, 5, ?, ?, ?, 1, 1)",
                     {folderKey, name, path, "2026-12-13T07:12:19Z", "Track " + QString::number(i),
                      "Recorded live\r\nat the hall"}))
            return false;
    }
    return transaction.commit();
}

// The median of the runs' times in milliseconds, each run timing itself (-1: it failed); the flags are set
// again before each run.
double median(DbConnection& db, const std::function<qint64()>& run) {
    std::vector<qint64> times;
    for (int i = 0; i < kRuns; ++i) {
        // The flags are set again before every run because a commit clears them; without this, the
        // later runs would find no New rows.
        db.exec("update files set [new]=1");
        const qint64 ms = run();
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // With kRuns = 3, this is index 1 of the sorted times: for example 40, 42 and 55 give 42.
    return double(times[times.size() / 2]);
}

// The time of a build, or -1 when it failed or missed a file.
qint64 timeBuild(const std::function<IndexBuild()>& build, qsizetype* size = nullptr) {
    QElapsedTimer timer;
    timer.start();
    const IndexBuild built = build();
    const qint64 ms = timer.elapsed();
    // The length of the built XML, printed beside the wizard's time.
    if (size)
        *size = built.Xml.size();
    // A build counts only when it did not fail and its commit lists all 10,000 files.
    return built.failed() || built.Commit.Files.size() != kFiles ? -1 : ms;
}

} // namespace

int main(int argc, char** argv) {
    // Without a display, the offscreen platform lets QGuiApplication start; a platform already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // The folders must point into the temporary root before cWorkFolder and the database are made,
    // so that every path they use falls inside it.
    bench::PointFoldersInto(root.path());
    const cWorkFolder work;
    QString error;
    const std::unique_ptr<DbConnection> db = OpenDatabase(work.PublicPath(), error);
    const QString folder = root.path() + "/media";
    QDir().mkpath(folder + "/Live");
    if (!db) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    if (!makeFolder(*db, folder)) {
        std::fprintf(stderr, "cannot make the folder: %s\n", qPrintable(db->lastError()));
        return 1;
    }
    const IndexBuildSettings settings{*db, work.IconPath(), work.MiscPath(), false, 75};

    const auto wizardBuild = [&] { return BuildContentIndex(settings, {}, 1, WizardIndexMode::Channel); };
    const auto detectorBuild = [&] { return BuildChangeIndex(settings, ChangeIndexMode::PendingChanges, 0); };
    qsizetype size = 0;
    // size ends up holding the XML length of the last wizard run.
    const double wizard = median(*db, [&] { return timeBuild(wizardBuild, &size); });
    const double detector = median(*db, [&] { return timeBuild(detectorBuild); });
    // Only the commit is timed, not the detector's build before it, and a run counts only if no
    // New flag is left afterwards.
    const double commit = median(*db, [&] {
        const IndexBuild built = detectorBuild();
        QElapsedTimer timer;
        timer.start();
        QString failure;
        if (!CommitContentIndex(*db, built.Commit, failure))
            return qint64(-1);
        const qint64 ms = timer.elapsed();
        return db->scalar("select count(*) from files where [new]<>0").toInt() == 0 ? ms : -1;
    });
    QElapsedTimer timer;
    timer.start();
    // The drawing is repeated 100 times and the total divided by 100, printed to hundredths of a
    // millisecond.
    for (int i = 0; i < 100; ++i)
        MakeTypeIconPng(folder + "/x.mp3", root.path() + "/icon.png");
    const double typeIcon = timer.elapsed() / 100.0;

    std::printf("%d files, no images, all flagged New (median of %d runs):\n", kFiles, kRuns);
    std::printf("  wizard's content index  %8.0f ms  (%lld characters)\n", wizard, qlonglong(size));
    std::printf("  detector's change index %8.0f ms\n", detector);
    std::printf("  commit after delivery   %8.0f ms\n", commit);
    std::printf("  one type icon drawn     %8.2f ms  (drawn once per extension, not once per file)\n",
                typeIcon);
    return 0;
}
