// Thumbnails of 4000 x 3000 camera-like JPEGs and of 3640 x 2400 PNGs with transparency, beside ImageMagick's
// mogrify and libvips' vipsthumbnail (installed by bench/setup.sh), each compared with the same threads:
//   one thread:  the content index's pictures one after another (one thumbnail helper, as the detector makes
//                them), and each reference as one process over all the pictures, limited to one thread;
//   every core:  the wizard's content index of a folder of the pictures, which makes them on every core (a
//                helper a core), and each reference as one process per core at once, each limited to one
//                thread and given its share of the pictures.
// Every figure is the median of the runs, with the lowest and highest beside it; the runs take turns, so
// the load of the machine falls alike on all. The ratio is our time over the reference's (below 1: ours is
// faster), of CPU time with one thread and of wall time on every core. CPU time counts the bench and the
// processes it started; peak memory is the highest resident memory of one decoding process (a thumbnail
// helper or a reference tool), read from /proc while they run.
//
//     thumbnail_bench [JPEGs (240)] [PNGs (48)] [runs (3)] [folder to keep one thumbnail of each maker in]
#include "BenchFolders.h"
#include "PeakMemory.h"
#include "cWorkFolder.h"
#include "index/BRV_ContentIndex.h"
#include "index/cIndexPictures.h"
#include "pictures/MFreeImage.h"
#include "pictures/ThumbnailChild.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brv;

namespace {

constexpr int kThumbSize = 75;
// Distinct pictures of a kind; the others are copies of them, as encoding large pictures takes long.
constexpr int kDistinct = 8;
const QSize kCameraSize(4000, 3000);
const QSize kPngSize(3640, 2400);

// A sky, a horizon, soft shapes, fine texture and sensor noise: about what a camera's picture holds.
QImage cameraPicture(const QSize& size, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(200 + int(random.bounded(30)), 120, 240));
    sky.setColorAt(0.55, QColor::fromHsv(40 + int(random.bounded(40)), 60, 200));
    sky.setColorAt(1, QColor::fromHsv(90 + int(random.bounded(60)), 150, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int shape = 0; shape < 60; ++shape) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        const double radius = 60 + random.bounded(600);
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 180, 220));
        glow.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 120, 60, 0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius * (0.5 + random.bounded(1.0)));
    }
    for (int blade = 0; blade < 40000; ++blade) {
        const QPointF foot(random.bounded(size.width()), size.height() * (0.6 + random.bounded(0.4)));
        painter.setPen(QColor::fromHsv(70 + int(random.bounded(60)), 200, 40 + int(random.bounded(160))));
        painter.drawLine(foot, foot + QPointF(random.bounded(16.0) - 8, -random.bounded(60.0)));
    }
    painter.end();
    quint32 state = seed | 1u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state % 17) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + noise, 255), qBound(0, qGreen(c) + noise, 255),
                           qBound(0, qBlue(c) + noise, 255));
        }
    }
    return image;
}

// The camera picture cut out as a PNG would hold it: opaque in the middle, fading to fully transparent
// towards the corners.
QImage cutOut(const QImage& picture) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const double w = image.width();
    const double h = image.height();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double reach = std::hypot((x - w / 2) / (w / 2), (y - h / 2) / (h / 2));
            line[x] = (line[x] & RGB_MASK) | (quint32(std::clamp(int((1.3 - reach) * 512), 0, 255)) << 24);
        }
    }
    return image;
}

// A kind of picture the bench makes thumbnails of.
struct PictureSet {
    QString Kind; // "JPEG" or "PNG"
    QString Size; // of every picture
    QStringList Paths;
};

// The pictures, the distinct ones made on every core; no paths when one could not be written.
PictureSet makePictures(const QString& folder, const QString& kind, int count) {
    const bool jpeg = kind == QLatin1String("JPEG");
    const QSize size = jpeg ? kCameraSize : kPngSize;
    PictureSet set{kind, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), {}};
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("%1/IMG_%2.%3")
                     .arg(folder)
                     .arg(i + 1, 4, 10, QLatin1Char('0'))
                     .arg(jpeg ? "jpg" : "png");
    const int distinct = std::min(count, kDistinct);
    std::atomic<int> written = 0;
    for (int i = 0; i < distinct; ++i) {
        QThreadPool::globalInstance()->start([&, i] {
            const QImage picture = cameraPicture(size, quint32(20061213 + i));
            if (jpeg ? picture.save(paths[i], "JPG", 92) : cutOut(picture).save(paths[i], "PNG"))
                ++written;
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    if (written != distinct)
        return set;
    for (int i = distinct; i < count; ++i) {
        if (!QFile::copy(paths[i % distinct], paths[i]))
            return set;
    }
    set.Paths = paths;
    return set;
}

// The first line a tool prints for its version, when it names what it should: a stand-in of the same name
// gives no figure to compare with.
std::optional<QString> toolVersion(const QString& program, const QString& option, const QString& name) {
    QProcess probe;
    probe.start(program, {option});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    const QString first = QString::fromUtf8(probe.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    if (!first.contains(name))
        return std::nullopt;
    return first.trimmed();
}

// Wall time and the CPU time of every thread or process it took: on a busy machine the second tells what
// the first cannot.
struct Timing {
    double WallMs = -1; // -1: it failed
    double CpuMs = 0;
    double PeakMiB = 0; // of one decoding process
};

// The CPU time this process (every thread) and its children waited for took so far.
double cpuMs() {
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return total;
}

// The highest peak memory of this process's children while it runs, looked at every 5 ms from a thread of
// its own: a child's high-water mark holds its peak, so only its last few milliseconds can be missed.
class ChildMemoryWatch {
public:
    ChildMemoryWatch() : m_thread([this] { watch(); }) {}
    ~ChildMemoryWatch() { Stop(); }
    // The CPU time the watch took itself, which is no part of what it watched.
    double OwnCpuMs() const { return m_ownCpuMs; }
    double Stop() {
        if (m_thread.joinable()) {
            {
                const std::lock_guard lock(m_lock);
                m_stopped = true;
            }
            m_thread.join();
        }
        return m_peakKiB / 1024.0;
    }

private:
    void watch() {
        const QByteArray parent = QByteArray::number(qint64(getpid()));
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        for (;;) {
            {
                const std::lock_guard lock(m_lock);
                if (m_stopped) {
                    rusage usage{};
                    getrusage(RUSAGE_THREAD, &usage);
                    m_ownCpuMs = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 +
                                 usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
                    return;
                }
            }
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
                    continue;
                // After the name in parentheses: the state, then the parent's id.
                const QByteArray line = stat.readAll();
                const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                // A child not yet past its exec is a copy of this process, its memory this one's.
                if (fields.size() > 1 && fields[1] == parent &&
                    QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != self)
                    m_peakKiB = std::max(m_peakKiB, test::PeakMemory(pid.toLongLong()) / 1024);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::mutex m_lock;
    bool m_stopped = false;
    qint64 m_peakKiB = 0;
    double m_ownCpuMs = 0;
    std::thread m_thread;
};

// Times what runs, measuring the CPU time of this process and its children and the peak memory of its
// children.
class Stopwatch {
public:
    Stopwatch() : m_cpu(cpuMs()) { m_timer.start(); }
    Timing Stop(bool succeeded) {
        const double wall = double(m_timer.nsecsElapsed()) / 1e6;
        const double peak = m_children.Stop();
        return succeeded ? Timing{wall, cpuMs() - m_cpu - m_children.OwnCpuMs(), peak} : Timing{};
    }

private:
    double m_cpu;
    QElapsedTimer m_timer;
    ChildMemoryWatch m_children;
};

// A reference tool as it is run, limited to one thread, over pictures that follow its arguments.
struct Reference {
    QString Name;
    QString Folder;                 // of its thumbnails, under the work folder's "out"
    std::optional<QString> Version; // none when the tool is not the real one
    QString Program;
    std::function<QStringList(const QString& out)> Arguments;
    bool JpegOnly = false; // the JPEG size hint means nothing to other pictures
};

// Runs the reference as processes at once, each over its share of the pictures; failed when one did or a
// thumbnail is missing.
Timing timeReference(const Reference& reference, const QStringList& pictures, const QString& out,
                     int processes) {
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    auto shares = std::vector<QStringList>(size_t(processes));
    for (qsizetype i = 0; i < pictures.size(); ++i)
        shares[size_t(i % processes)] << pictures[i];
    std::vector<std::unique_ptr<QProcess>> running;
    Stopwatch watch;
    for (const QStringList& share : shares) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        running.back()->start(reference.Program, reference.Arguments(out) + share);
    }
    bool ran = true;
    for (const auto& process : running)
        ran = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit &&
              process->exitCode() == 0 && ran;
    const Timing timing = watch.Stop(ran);
    return QDir(out).entryList(QDir::Files).size() == pictures.size() ? timing : Timing{};
}

// The content index's pictures one after another on this thread, each made by one thumbnail helper as the
// detector makes them; failed when a thumbnail is not the square it should be.
Timing timeOneByOne(const QString& work, const QStringList& pictures, QByteArray& sample) {
    QList<QByteArray> made;
    Stopwatch watch;
    {
        cIndexPictures maker(work, kThumbSize);
        for (const QString& path : pictures) {
            PictureKind kind = PictureKind::None;
            made << maker.Make(path, kind);
        }
    }
    const Timing timing = watch.Stop(true);
    sample = made.value(0);
    const bool allMade = std::all_of(made.cbegin(), made.cend(), [](const QByteArray& bytes) {
        return QImage::fromData(bytes, "JPG").size() == QSize(kThumbSize, kThumbSize);
    });
    return allMade ? timing : Timing{};
}

// A channel folder whose Files rows are the pictures, each flagged New; its key, or 0.
qint32 addFolder(DbConnection& db, const QString& folder, const QStringList& pictures) {
    DbConnection::Transaction transaction(db);
    if (!db.exec("insert into folders ([Folder], [UserKey], [New]) values (?, 1, 1)", {folder}))
        return 0;
    const qint32 key = db.scalar("select last_insert_rowid()").toInt();
    for (const QString& path : pictures) {
        const QString name = QFileInfo(path).fileName();
        if (!db.exec("insert into files ([FolderKey], [UserKey], [Filename], [Path], [Size], [ModDateTime], "
                     "[Title], [Version], [New]) values (?, 1, ?, ?, ?, ?, ?, 1, 1)",
                     {key, name, path, QFileInfo(path).size(), "2026-12-13T07:12:19Z", name}))
            return 0;
    }
    return transaction.commit() ? key : 0;
}

// The time of the content index of the folder; failed when it did or a picture has no thumbnail.
Timing timeContentIndex(const QString& root, const QStringList& pictures, QByteArray& sample) {
    bench::PointFoldersInto(root);
    const cWorkFolder work;
    QString error;
    const std::unique_ptr<DbConnection> db = OpenDatabase(work.PublicPath(), error);
    const QString folder = QFileInfo(pictures.value(0)).absolutePath();
    const qint32 key = db ? addFolder(*db, folder, pictures) : 0;
    if (key == 0) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(db ? db->lastError() : error));
        return {};
    }
    const IndexBuildSettings settings{*db, work.IconPath(), work.MiscPath(), false, kThumbSize};
    Stopwatch watch;
    const IndexBuild built = BuildContentIndex(settings, {}, key, WizardIndexMode::Channel);
    const Timing timing = watch.Stop(!built.failed());
    if (built.failed() || built.Commit.Files.size() != size_t(pictures.size()) ||
        built.Xml.count(QStringLiteral("ICONTYPE=\"3\"")) != pictures.size())
        return {};
    // The first FILE element's content, as a sample.
    const qsizetype start = built.Xml.indexOf(QLatin1Char('>'), built.Xml.indexOf(QStringLiteral("<FILE ")));
    sample = QByteArray::fromBase64(
        built.Xml.mid(start + 1, built.Xml.indexOf(QLatin1Char('<'), start) - start - 1).toLatin1());
    return timing;
}

// The machine's load over the last minute: other work on it slows every figure.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
               : QStringLiteral("unknown");
}

// The runs of one maker at one number of threads.
struct Runs {
    QString Name;
    const Reference* Tool = nullptr; // none: ours
    std::vector<Timing> Times;
    bool failed() const {
        return Times.empty() ||
               std::any_of(Times.cbegin(), Times.cend(), [](const Timing& t) { return t.WallMs < 0; });
    }
};

// The median of the values, with the smallest and largest: "m [lo-hi]".
QString spread(std::vector<double> values, int decimals) {
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 [%2-%3]")
        .arg(values[values.size() / 2], 0, 'f', decimals)
        .arg(values.front(), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

// A row per maker: its time a thumbnail; for a reference, our time over its time, run by run.
void printTable(const std::vector<Runs>& table, int pictures, bool byCpu) {
    const Runs& ours = table.back();
    for (const Runs& runs : table) {
        if (runs.failed()) {
            std::printf("    %-26s failed\n", qPrintable(runs.Name));
            continue;
        }
        std::vector<double> wall;
        std::vector<double> cpu;
        std::vector<double> peak;
        std::vector<double> ratio;
        for (size_t i = 0; i < runs.Times.size(); ++i) {
            wall.push_back(runs.Times[i].WallMs / pictures);
            cpu.push_back(runs.Times[i].CpuMs / pictures);
            peak.push_back(runs.Times[i].PeakMiB);
            if (runs.Tool && !ours.failed())
                ratio.push_back(byCpu ? ours.Times[i].CpuMs / runs.Times[i].CpuMs
                                      : ours.Times[i].WallMs / runs.Times[i].WallMs);
        }
        std::printf("    %-26s %-22s ms  CPU %-22s ms  peak %-18s MiB", qPrintable(runs.Name),
                    qPrintable(spread(wall, 1)), qPrintable(spread(cpu, 1)), qPrintable(spread(peak, 0)));
        if (!ratio.empty())
            std::printf("  ours %sx its %s time", qPrintable(spread(ratio, 2)), byCpu ? "CPU" : "wall");
        std::printf("\n");
    }
}

// mogrify and vipsthumbnail as they are compared, if they are the real tools. Each makes the thumbnail as
// MakeThumbnail does: scaled to fill the square, cut around the centre, laid on white where transparent,
// written as a JPEG.
std::vector<Reference> makeReferences() {
    const std::optional<QString> magick = toolVersion("mogrify", "-version", "ImageMagick");
    const std::optional<QString> vips = toolVersion("vipsthumbnail", "--vips-version", "libvips");
    const QString geometry = QStringLiteral("%1x%1").arg(kThumbSize);
    const auto mogrify = [geometry](const QStringList& hint) {
        return [geometry, hint](const QString& out) {
            return QStringList{"-limit", "thread", "1"} + hint +
                   QStringList{"-path",       out,      "-format",    "jpg",
                               "-background", "white",  "-thumbnail", geometry + QLatin1Char('^'),
                               "-gravity",    "center", "-extent",    geometry,
                               "-alpha",      "remove"};
        };
    };
    return {
        {"mogrify", "mogrify", magick, "mogrify", mogrify({})},
        // With the hint that has libjpeg decode scaled down, as vipsthumbnail and MakeThumbnail do by
        // themselves.
        {"mogrify -define jpeg:size", "mogrify-hint", magick, "mogrify",
         mogrify({"-define", QStringLiteral("jpeg:size=%1x%1").arg(2 * kThumbSize)}), true},
        {"vipsthumbnail", "vipsthumbnail", vips, "vipsthumbnail",
         [geometry](const QString& out) {
             return QStringList{"--vips-concurrency=1",         "-s", geometry, "--smartcrop", "centre", "-o",
                                out + "/%s.jpg[background=255]"};
         }},
    };
}

// Writes the first picture's thumbnail from every maker, and the picture, into the folder.
void keepSamples(const QString& folder, const PictureSet& set, const QString& out,
                 const std::vector<Runs>& references, const QByteArray& oneByOne, const QByteArray& indexed) {
    if (!QDir().mkpath(folder))
        return;
    const QString prefix = folder + "/" + set.Kind + "-";
    for (const auto& [name, bytes] :
         {std::pair{"one-helper", oneByOne}, std::pair{"content-index", indexed}}) {
        QFile file(prefix + name + ".jpg");
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    // QFile::copy leaves a file of an earlier run in place.
    const auto replace = [](const QString& from, const QString& to) {
        QFile::remove(to);
        QFile::copy(from, to);
    };
    // The content index writes the first picture first too.
    const QString first = QFileInfo(set.Paths.first()).completeBaseName() + ".jpg";
    for (const Runs& runs : references)
        if (runs.Tool)
            replace(out + "/" + runs.Tool->Folder + "/" + first, prefix + runs.Tool->Folder + ".jpg");
    replace(set.Paths.first(), prefix + "picture." + QFileInfo(set.Paths.first()).suffix());
}

// Times every maker over the pictures, one thread and every core, and prints the tables.
void measure(const PictureSet& set, const std::vector<Reference>& references, int runCount,
             const QString& work, const QString& keep) {
    const int count = int(set.Paths.size());
    const int cores = QThread::idealThreadCount();
    std::printf("\n%s: %d pictures of %s (%.1f MB each), thumbnails of %dx%d; median [lowest-highest] of %d "
                "runs\n",
                qPrintable(set.Kind), count, qPrintable(set.Size), QFileInfo(set.Paths[0]).size() / 1e6,
                kThumbSize, kThumbSize, runCount);
    std::fflush(stdout);
    const QString loadBefore = loadAverage();
    std::vector<Runs> single;
    std::vector<Runs> parallel;
    for (const Reference& reference : references) {
        if (reference.Version && (!reference.JpegOnly || set.Kind == QLatin1String("JPEG"))) {
            single.push_back({reference.Name, &reference, {}});
            parallel.push_back({reference.Name, &reference, {}});
        }
    }
    single.push_back({"one helper", nullptr, {}});
    parallel.push_back({"content index", nullptr, {}});
    const QString out = work + "/out";
    QByteArray oneByOne;
    QByteArray indexed;
    for (int run = 0; run < runCount; ++run) {
        for (Runs& runs : single)
            runs.Times.push_back(runs.Tool
                                     ? timeReference(*runs.Tool, set.Paths, out + "/" + runs.Tool->Folder, 1)
                                     : timeOneByOne(work, set.Paths, oneByOne));
        for (Runs& runs : parallel)
            runs.Times.push_back(
                runs.Tool ? timeReference(*runs.Tool, set.Paths, out + "/" + runs.Tool->Folder, cores)
                          : timeContentIndex(QStringLiteral("%1/index-%2-%3").arg(work, set.Kind).arg(run),
                                             set.Paths, indexed));
    }
    std::printf("  one thread: the pictures one after another in one thumbnail helper; each reference one "
                "process over all the pictures, one thread\n");
    printTable(single, count, true);
    std::printf(
        "  every core (%d): the content index on %d threads; each reference %d processes at once, one "
        "thread each\n",
        cores, cores, cores);
    printTable(parallel, count, false);
    std::printf("  (load average %s before, %s after)\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::fflush(stdout);
    if (!keep.isEmpty())
        keepSamples(keep, set, out, single, oneByOne, indexed);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The bench lies apart from the programs, beside which the thumbnail helper is.
    ThumbnailChild::SetProgram(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Thumb"));
    const int jpegs = argc > 1 ? std::max(1, atoi(argv[1])) : 240;
    const int pngs = argc > 2 ? std::max(1, atoi(argv[2])) : 48;
    const int runCount = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const QString keep = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const std::vector<Reference> references = makeReferences();
    for (const Reference& reference : references)
        std::printf("%-26s %s\n", qPrintable(reference.Name),
                    reference.Version ? qPrintable(*reference.Version)
                                      : "not the real tool or not installed (run bench/setup.sh): no figure");

    std::printf("making %d JPEGs of %dx%d and %d transparent PNGs of %dx%d (%d distinct of each)...\n", jpegs,
                kCameraSize.width(), kCameraSize.height(), pngs, kPngSize.width(), kPngSize.height(),
                kDistinct);
    std::fflush(stdout);
    std::vector<PictureSet> sets;
    for (const auto& [kind, count] :
         {std::pair{QStringLiteral("JPEG"), jpegs}, std::pair{QStringLiteral("PNG"), pngs}}) {
        const QString folder = work.path() + "/" + kind;
        sets.push_back(QDir().mkpath(folder) ? makePictures(folder, kind, count) : PictureSet{});
        if (sets.back().Paths.isEmpty()) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
    }
    for (const PictureSet& set : sets)
        measure(set, references, runCount, work.path(), keep);
    std::printf("\n(%d cores)\n", QThread::idealThreadCount());
    return 0;
}
