// The time from a file's creation in a netcast folder to its Files row, with the real BRV_Tx_Detect running
// as in the field: on the session bus the bench is started on, against the test gateway, in an empty folder
// and in trees of 10,000 and 100,000 files whose rows are recorded. Thirty single files, each at another
// moment of the detector's tick, give the median and the worst case; a burst of 100 files gives the time
// until all their rows are there. The bench looks for each row every millisecond. Goals: a median under 50 ms
// and a worst case under 50 ms for single files (a worst case of 136 to 336 ms in 5 of 12 runs before), and
// every row of a burst of 100 files within 200 ms. Usage: dbus-run-session -- detect_latency_bench [files...]
// (0 10000 100000 unless given)
#include "RecordedTree.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

using namespace brv;

namespace {

constexpr int kSingles = 30;
constexpr int kBurst = 100;

// The milliseconds from the start until the test held, looking every millisecond; -1 when it never did.
double until(const std::function<bool()>& test, const QElapsedTimer& since) {
    if (!bench::letEventsRun(test, 10000, 1))
        return -1;
    return double(since.nsecsElapsed()) / 1e6;
}

bool write(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

bool measure(test::TestGateway& gateway, int files) {
    const std::optional<bench::RecordedTree> tree =
        bench::recordedTree(QStringLiteral("detect-latency"), gateway, files);
    if (!tree)
        return false;
    const QString& media = tree->media;
    DbConnection* db = tree->db.get();
    QString error;
    // New files land in a folder of 100 files, where the tree has them.
    const QString folder = files > 0 ? QFileInfo(bench::treeFile(media, 0)).path() : media;

    bench::DetectProcess detector;
    if (!detector.launch(&error) || !detector.start()) {
        std::fprintf(stderr, "the detector did not start: %s\n", qPrintable(error));
        return false;
    }
    // The start compares the whole tree once.
    if (!detector.settle(1000, 600000))
        return false;

    const auto hasRow = [&](const QString& path) {
        return db->scalar("select [key] from files where [folderkey]=1 and [path]=?", {path}).isValid();
    };
    // The bench's own first look after the detector's start reads what the start wrote, which can take tens
    // of milliseconds of its own: it is not the detector's time.
    hasRow(folder);
    std::vector<double> latencies;
    for (int i = 0; i < kSingles; ++i) {
        const QString path = QStringLiteral("%1/single %2.mp3").arg(folder).arg(i);
        QElapsedTimer timer;
        timer.start();
        if (!write(path))
            return false;
        latencies.push_back(until([&] { return hasRow(path); }, timer));
        // Spread the files so each lands at another moment of the detector's tick.
        bench::pause(37);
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
    const bool stopped = detector.quit();
    if (latencies.front() < 0 || burst < 0) {
        std::fprintf(stderr, "a row did not come within 10 s\n");
        return false;
    }
    std::printf(
        "%6d files: new file to its row over %d files: median %6.1f ms, worst %6.1f ms (goals under 50 "
        "ms each; worst 136-336 ms in 5 of 12 runs before) | burst of %d: all rows in %6.1f ms (goal "
        "within 200 ms)\n",
        files, kSingles, latencies[latencies.size() / 2], latencies.back(), kBurst, burst);
    return stopped;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::onPrivateBus())
        return 1;
    // The tree sizes may be given on the command line instead.
    const QList<int> sizes = bench::sizesFromArguments(argc, argv, {0, 10000, 100000});
    test::TestGateway gateway;
    if (!gateway.listen())
        return 1;
    for (const int files : std::as_const(sizes)) {
        if (!measure(gateway, files))
            return 1;
    }
    return 0;
}
