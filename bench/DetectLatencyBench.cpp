// The time from a file's creation in a netcast folder to its Files row, with the detector running as in the
// field, in an empty folder and in trees of 10,000 and 100,000 files whose rows are recorded (with the index
// on Files (FolderKey, Path)). Goals: a median under 50 ms for single files (480 ms in the 100,000-file tree
// and 52 ms in an empty one before), and every row of a burst of 100 files within 200 ms.
#include "Database.h"
#include "DetectBenchTree.h"
#include "Detector.h"
#include "FileLister.h"
#include "cChangedFile.h"
#include "cWorkFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

using namespace brv;

namespace {

constexpr int kSingles = 30;
constexpr int kBurst = 100;

// Every folder and setting of the system inside the temporary folder.
bool pointFoldersInto(const QString& root) {
    qputenv("BRV_LOCAL_APPDATA", (root + "/local").toUtf8());
    qputenv("BRV_COMMON_APPDATA", (root + "/common").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", (root + "/machine.reg").toUtf8());
    QFile settings(root + "/machine.reg");
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
        "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n");
    return true;
}

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the detector run until the test holds, looking every millisecond; the milliseconds it took.
double until(const std::function<bool()>& test, const QElapsedTimer& since) {
    const QDeadlineTimer deadline(10000);
    while (!test() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return double(since.nsecsElapsed()) / 1e6;
}

bool write(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

bool measure(int files) {
    QTemporaryDir dir;
    if (!pointFoldersInto(dir.path()))
        return false;
    const QString media = dir.filePath("media");
    QDir().mkpath(media);
    bench::makeTree(media, files);
    QString error;
    auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
    if (!db || !bench::recordTree(*db, media))
        return false;
    // New files land in a folder of 100 files, where the tree has them.
    const QString folder = files > 0 ? QFileInfo(bench::treeFile(media, 0)).path() : media;

    Detector detector;
    detector.setSendDelay(3600 * 1000);
    if (!detector.StartD(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    detector.setCommStatus(1);
    // The start compares the whole tree once.
    wait(1000 + files / 100);

    const auto hasRow = [&](const QString& path) {
        return db->scalar("select [key] from files where [folderkey]=1 and [path]=?", {path}).isValid();
    };
    std::vector<double> latencies;
    for (int i = 0; i < kSingles; ++i) {
        const QString path = QStringLiteral("%1/single %2.mp3").arg(folder).arg(i);
        QElapsedTimer timer;
        timer.start();
        if (!write(path))
            return false;
        latencies.push_back(until([&] { return hasRow(path); }, timer));
        // Spread the files so each lands at another moment of the detector's tick.
        wait(37);
    }
    std::sort(latencies.begin(), latencies.end());

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kBurst; ++i) {
        if (!write(QStringLiteral("%1/burst %2.mp3").arg(folder).arg(i, 3, 10, QLatin1Char('0'))))
            return false;
    }
    const double burst = until(
        [&] {
            return db->scalar("select count(*) from files where [folderkey]=1 and [path]>=? and [path]<?",
                              {folder + "/burst ", folder + "/burst!"})
                       .toInt() == kBurst;
        },
        timer);
    std::printf("%6d files: new file to its row: median %6.1f ms, worst %6.1f ms (goal median under 50 ms; "
                "before: 480 ms at 100,000 files, 52 ms empty) | burst of %d: all rows in %6.1f ms (goal "
                "within 200 ms)\n",
                files, latencies[latencies.size() / 2], latencies.back(), kBurst, burst);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    QCoreApplication app(argc, argv);
    // The tree sizes may be given on the command line instead.
    QList<int> sizes = {0, 10000, 100000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    for (const int files : std::as_const(sizes)) {
        if (!measure(files))
            return 1;
    }
    return 0;
}
