// Thumbnails of 4000 x 3000 camera-like JPEGs, beside ImageMagick's mogrify and libvips' vipsthumbnail (one
// process each over all the pictures, installed by bench/setup.sh): MakeThumbnail one picture after another,
// and the wizard's content index of a folder of those pictures, which makes them on every core.
//
//     thumbnail_bench [pictures (1000)] [folder to keep one thumbnail of each maker in]
#include "BRV_ContentIndex.h"
#include "BenchFolders.h"
#include "Database.h"
#include "MFreeImage.h"
#include "cWorkFolder.h"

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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

using namespace brv;

namespace {

constexpr int kDefaultPictures = 1000;
// Distinct pictures; the others are copies of them, as encoding 12 MP pictures takes longer than the bench.
constexpr int kDistinct = 16;
constexpr int kThumbSize = 75;
const QSize kCameraSize(4000, 3000);

// A sky, a horizon, soft shapes, fine texture and sensor noise: about what a camera's JPEG holds.
QImage cameraPicture(quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(kCameraSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kCameraSize.height());
    sky.setColorAt(0, QColor::fromHsv(200 + int(random.bounded(30)), 120, 240));
    sky.setColorAt(0.55, QColor::fromHsv(40 + int(random.bounded(40)), 60, 200));
    sky.setColorAt(1, QColor::fromHsv(90 + int(random.bounded(60)), 150, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int shape = 0; shape < 60; ++shape) {
        const QPointF centre(random.bounded(kCameraSize.width()), random.bounded(kCameraSize.height()));
        const double radius = 60 + random.bounded(600);
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 180, 220));
        glow.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 120, 60, 0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius * (0.5 + random.bounded(1.0)));
    }
    for (int blade = 0; blade < 40000; ++blade) {
        const QPointF foot(random.bounded(kCameraSize.width()),
                           kCameraSize.height() * (0.6 + random.bounded(0.4)));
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

// The pictures, made on every core; empty when one could not be written.
QStringList makePictures(const QString& folder, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i + 1, 4, 10, QLatin1Char('0'));
    const int distinct = std::min(count, kDistinct);
    std::atomic<int> written = 0;
    for (int i = 0; i < distinct; ++i) {
        QThreadPool::globalInstance()->start([&, i] {
            if (cameraPicture(quint32(20061213 + i)).save(paths[i], "JPG", 92))
                ++written;
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    if (written != distinct)
        return {};
    for (int i = distinct; i < count; ++i) {
        if (!QFile::copy(paths[i % distinct], paths[i]))
            return {};
    }
    return paths;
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

// Wall time and the CPU time of every thread it took: on a busy machine the second tells what the first
// cannot.
struct Timing {
    qint64 WallMs = -1; // -1: it failed
    double CpuMs = 0;
};

// The CPU time this process (every thread), or its children waited for, took so far.
double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Times what runs, measuring the CPU time of this process or of its children.
class Stopwatch {
public:
    explicit Stopwatch(int who) : m_who(who), m_cpu(cpuMs(who)) { m_timer.start(); }
    Timing Stop(bool succeeded) const {
        return succeeded ? Timing{m_timer.elapsed(), cpuMs(m_who) - m_cpu} : Timing{};
    }

private:
    int m_who;
    double m_cpu;
    QElapsedTimer m_timer;
};

// Runs one process over all the pictures; failed when it did or left a thumbnail out.
Timing timeTool(const QString& program, const QStringList& arguments, const QString& out, int pictures) {
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Stopwatch watch(RUSAGE_CHILDREN);
    tool.start(program, arguments);
    const bool ran =
        tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    const Timing timing = watch.Stop(ran);
    return QDir(out).entryList(QDir::Files).size() == pictures ? timing : Timing{};
}

struct Reference {
    const char* Name;
    std::optional<QString> Version; // none when the tool is not the real one
    QString Program;
    QStringList Arguments; // the pictures follow
    QString Out;
    Timing Time;
};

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
    const Stopwatch watch(RUSAGE_SELF);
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

void printRow(const char* name, int pictures, const Timing& time, const QString& note = {}) {
    if (time.WallMs < 0) {
        std::printf("  %-28s failed\n", name);
        return;
    }
    std::printf("  %-28s %8.2f s %8.2f ms a picture (CPU %7.2f ms)  %s\n", name, time.WallMs / 1000.0,
                double(time.WallMs) / pictures, time.CpuMs / pictures, qPrintable(note));
}

// The machine's load over the last minute: other work on it slows every figure.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
               : QStringLiteral("unknown");
}

// How far ahead of the reference or behind it a wall time is.
QString ratio(const Timing& ours, const Reference& reference) {
    if (ours.WallMs <= 0 || reference.Time.WallMs <= 0)
        return {};
    const double r = double(reference.Time.WallMs) / double(ours.WallMs);
    return QStringLiteral("%1x %2 %3")
        .arg(r >= 1 ? r : 1 / r, 0, 'f', 2)
        .arg(r >= 1 ? "ahead of" : "behind", reference.Name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultPictures;
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    std::printf("making %d JPEGs of %dx%d (%d distinct)...\n", count, kCameraSize.width(),
                kCameraSize.height(), std::min(count, kDistinct));
    std::fflush(stdout);
    const QString media = work.path() + QStringLiteral("/media");
    const QStringList pictures = QDir().mkpath(media) ? makePictures(media, count) : QStringList();
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "cannot write the pictures\n");
        return 1;
    }
    std::printf("  %.1f MB a picture\n", QFileInfo(pictures[0]).size() / 1e6);

    const QString loadBefore = loadAverage();
    QList<QByteArray> ours;
    const Stopwatch watch(RUSAGE_SELF);
    for (const QString& path : pictures) {
        PictureKind kind = PictureKind::None;
        ours << MakeThumbnail(work.path(), path, kThumbSize, kind);
    }
    Timing single = watch.Stop(true);
    const bool allMade = std::all_of(ours.cbegin(), ours.cend(), [](const QByteArray& bytes) {
        return QImage::fromData(bytes, "JPG").size() == QSize(kThumbSize, kThumbSize);
    });
    if (!allMade)
        single = {};

    QByteArray sample;
    const Timing index = timeContentIndex(work.path() + QStringLiteral("/index"), pictures, sample);

    const QString geometry = QStringLiteral("%1x%1").arg(kThumbSize);
    const QStringList mogrifyCut = {
        "-thumbnail", geometry + QLatin1Char('^'), "-gravity", "center", "-extent", geometry};
    const std::optional<QString> magick = toolVersion("mogrify", "-version", "ImageMagick");
    const std::optional<QString> vips = toolVersion("vipsthumbnail", "--version", "vips");
    // mogrify as it is usually run, and with the hint that has libjpeg decode scaled down, as vipsthumbnail
    // and MakeThumbnail do by themselves.
    std::vector<Reference> references = {
        {"mogrify",
         magick,
         "mogrify",
         QStringList{"-path", work.path() + "/mogrify"} + mogrifyCut,
         work.path() + "/mogrify",
         {}},
        {"mogrify -define jpeg:size",
         magick,
         "mogrify",
         QStringList{"-define", QStringLiteral("jpeg:size=%1x%1").arg(2 * kThumbSize), "-path",
                     work.path() + "/mogrify-hint"} +
             mogrifyCut,
         work.path() + "/mogrify-hint",
         {}},
        {"vipsthumbnail",
         vips,
         "vipsthumbnail",
         {"-s", geometry, "--smartcrop", "centre", "-o", work.path() + "/vips/%s.jpg"},
         work.path() + "/vips",
         {}},
    };
    std::printf("\n%d thumbnails of %dx%d, each reference one process over all of them:\n", count, kThumbSize,
                kThumbSize);
    const Reference* fastest = nullptr;
    for (Reference& reference : references) {
        if (!reference.Version) {
            std::printf("  %-28s not installed (run bench/setup.sh): no figure to compare with\n",
                        reference.Name);
            continue;
        }
        reference.Time = timeTool(reference.Program, reference.Arguments + pictures, reference.Out, count);
        printRow(reference.Name, count, reference.Time, *reference.Version);
        if (reference.Time.WallMs > 0 && (!fastest || reference.Time.WallMs < fastest->Time.WallMs))
            fastest = &reference;
    }
    const Reference& mogrify = references.front();
    printRow("MakeThumbnail, one by one", count, single, fastest ? ratio(single, *fastest) : QString());
    printRow("content index (every core)", count, index, ratio(index, mogrify));
    std::printf("  (%d cores; load average %s before, %s after)\n", QThread::idealThreadCount(),
                qPrintable(loadBefore), qPrintable(loadAverage()));

    if (!keep.isEmpty() && QDir().mkpath(keep)) {
        QFile out(keep + QStringLiteral("/MakeThumbnail.jpg"));
        if (out.open(QIODevice::WriteOnly))
            out.write(ours.first());
        QFile index(keep + QStringLiteral("/content-index.jpg"));
        if (index.open(QIODevice::WriteOnly))
            index.write(sample);
        // The same picture from every maker: the first, which the content index writes first too.
        const QString first = QFileInfo(pictures.first()).completeBaseName();
        for (const Reference& reference : references)
            QFile::copy(reference.Out + "/" + first + ".jpg",
                        keep + "/" + QFileInfo(reference.Out).fileName() + ".jpg");
        QFile::copy(pictures.first(), keep + QStringLiteral("/picture.jpg"));
    }
    return 0;
}
