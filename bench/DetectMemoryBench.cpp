// The memory the real folder-change detector holds for each watched file. BRV_Tx_Detect runs on the session
// bus the bench is started on, against the test gateway, watching one netcast folder whose files are all
// recorded. Its anonymous resident memory (RssAnon in /proc) is read after the start-up (the start and the
// comparison of the whole tree with the rows that follows it) and after a full comparison (a pause and a
// resume rebuild the watches from the rows and compare everything once), and sampled every millisecond from
// the start to the end of its comparison for the start-up peak. Each figure is given per file, less the same
// figure of a detector watching an empty folder, measured in the same run. VmHWM, the peak of the whole
// resident set, is given beside the sampled peak the same way.
// Goals: under 400 bytes per file after the start-up and after a full comparison; a start-up peak under 600.
// Usage: dbus-run-session -- detect_memory_bench [files...]   (10000 100000 300000 unless given)
#include "RecordedTree.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace {

using namespace brv;

// KiB of the detector, at the moments the bench looks.
struct Figures {
    qint64 afterStart = 0;
    qint64 afterCompare = 0;
    qint64 startPeak = 0;
    qint64 hwm = 0;
};

std::optional<Figures> measure(test::TestGateway& gateway, int files) {
    const std::optional<bench::RecordedTree> tree =
        bench::recordedTree(QStringLiteral("detect-memory"), gateway, files);
    if (!tree)
        return std::nullopt;
    const QString& media = tree->media;
    DbConnection* db = tree->db.get();
    QString error;
    // A file made after the start is recorded by its comparison at the latest.
    const QString folder = files > 0 ? QFileInfo(bench::treeFile(media, 0)).path() : media;
    const QString marker = folder + QStringLiteral("/marker.mp3");
    const auto rowFlag = [&](const char* column) {
        return db->scalar(QStringLiteral("select [%1] from files where [Path]=?").arg(QLatin1String(column)),
                          {marker});
    };

    bench::DetectProcess detector;
    if (!detector.launch(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return std::nullopt;
    }
    Figures figures;
    const auto sample = [&] {
        figures.startPeak = std::max(figures.startPeak, bench::memoryOf(detector.pid()).rssAnon);
    };
    bool ok = detector.start(sample);
    QFile file(marker);
    ok = ok && file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    file.close();
    ok = ok && bench::letEventsRun(
                   [&] {
                       sample();
                       return rowFlag("New").isValid();
                   },
                   600000, 1);
    ok = ok && detector.settle(1000, 600000, sample);
    figures.afterStart = bench::memoryOf(detector.pid()).rssAnon;
    figures.hwm = bench::memoryOf(detector.pid()).hwm;

    // Gone while the detector is paused, the marker is found gone only by the comparison after the resume.
    ok = ok && detector.setCommStatus(0);
    ok = ok && QFile::remove(marker);
    bench::pause(500);
    ok = ok && detector.setCommStatus(1);
    ok = ok && bench::letEventsRun([&] { return rowFlag("Deleted").toInt() == 1; }, 600000, 5);
    ok = ok && detector.settle(1000, 600000);
    figures.afterCompare = bench::memoryOf(detector.pid()).rssAnon;
    ok = detector.quit() && ok;
    if (!ok) {
        std::fprintf(stderr, "the detector did not run its course with %d files\n", files);
        return std::nullopt;
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!brv::bench::onPrivateBus())
        return 1;
    // The tree sizes may be given on the command line instead.
    const QList<int> sizes = brv::bench::sizesFromArguments(argc, argv, {10000, 100000, 300000});
    test::TestGateway gateway;
    if (!gateway.listen())
        return 1;

    const std::optional<Figures> idle = measure(gateway, 0);
    if (!idle)
        return 1;
    std::printf("idle detector (an empty folder): RssAnon %.1f MiB after the start-up, %.1f MiB after a full "
                "comparison, start-up peak %.1f MiB; VmHWM %.1f MiB\n",
                idle->afterStart / 1024.0, idle->afterCompare / 1024.0, idle->startPeak / 1024.0,
                idle->hwm / 1024.0);
    std::printf("bytes per watched file beyond the idle detector: RssAnon after the start-up | after a full "
                "comparison | sampled start-up peak | VmHWM\n");
    for (const int files : std::as_const(sizes)) {
        const std::optional<Figures> figures = measure(gateway, files);
        if (!figures)
            return 1;
        const auto perFile = [&](qint64 kib, qint64 idleKib) {
            return double(kib - idleKib) * 1024.0 / files;
        };
        std::printf(
            "%7d files: %5.0f | %5.0f | peak %5.0f | VmHWM %5.0f  (goals under 400, 400, 600; before: "
            "620 at 100,000 files, 790 at 10,000, 610 at 300,000; peak about 900)\n",
            files, perFile(figures->afterStart, idle->afterStart),
            perFile(figures->afterCompare, idle->afterCompare), perFile(figures->startPeak, idle->startPeak),
            perFile(figures->hwm, idle->hwm));
    }
    return 0;
}
