// The folder-change detector over 1,000 file changes: the real program, started on the session bus as the
// tray program starts it, against the test gateway. Files are made, written, renamed and deleted in rounds of
// 250; after each round the bench waits until the Files rows match the disk and every change has reached the
// gateway, then reads the program's resident memory and open descriptors. Goal: both flat, every session it
// opened closed again once it stopped.
// Usage: dbus-run-session -- detect_soak_bench
#include "DetectProcess.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {

using brv::bench::letEventsRun;
using brv::test::TestGateway;

constexpr int kWarmUp = 100;
constexpr int kRounds = 4;
constexpr int kChangesPerRound = 250;

struct Usage {
    double rssMiB = 0;
    int descriptors = 0;
};

Usage usageOf(qint64 pid) {
    Usage usage;
    usage.rssMiB = double(brv::bench::memoryOf(pid).rss) / 1024.0;
    usage.descriptors = int(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    return usage;
}

// The files below the folder, and the live rows, by path with their sizes.
QMap<QString, qint64> onDisk(const QString& media) {
    QMap<QString, qint64> files;
    QDirIterator it(media, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).size());
    }
    return files;
}

QMap<QString, qint64> recorded(brv::DbConnection& db) {
    QMap<QString, qint64> files;
    QSqlQuery rows = db.query(QStringLiteral("select [Path], [Size] from files where [Deleted]=0"));
    while (rows.next())
        files.insert(rows.value(0).toString(), rows.value(1).toLongLong());
    return files;
}

// Every change recorded and sent: the rows match the disk and none is pending.
bool settled(brv::DbConnection& db, const QString& media) {
    const QVariant pending = db.scalar(QStringLiteral(
        "select count(*) from files where [New]<>0 or [Changed]<>0 or [Renamed]<>0 or [Deleted]<>0"));
    return pending.isValid() && pending.toInt() == 0 && recorded(db) == onDisk(media);
}

// Makes, writes, renames and deletes files in turn, the same way at every run.
class Changes {
public:
    explicit Changes(const QString& media) : m_media(media) {
        QDir().mkpath(media + QStringLiteral("/Live"));
    }

    void make(int count) {
        for (int i = 0; i < count; ++i) {
            change(i % 4);
            QCoreApplication::processEvents();
        }
    }
    void create() { write(folder() + QStringLiteral("/file %1.mp3").arg(++m_counter), content()); }

private:
    void change(int kind) {
        const QStringList files = onDisk(m_media).keys();
        if (kind == 0 || files.isEmpty()) {
            create();
            return;
        }
        const QString file = files[qsizetype(m_random() % quint32(files.size()))];
        if (kind == 1)
            write(file, content(), QIODevice::Append);
        else if (kind == 2)
            QFile::rename(file, folder() + QStringLiteral("/renamed %1.mp3").arg(++m_counter));
        else
            QFile::remove(file);
    }
    QString folder() { return m_random() % 2 ? m_media : m_media + QStringLiteral("/Live"); }
    QByteArray content() { return QByteArray(int(1 + m_random() % 4096), 'x'); }
    static void write(const QString& path, const QByteArray& data,
                      QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QFile file(path);
        if (file.open(mode))
            file.write(data);
    }

    QString m_media;
    std::mt19937 m_random{20240613};
    int m_counter = 0;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/detect-soak-XXXXXX"));
    brv::bench::PointFoldersInto(dir.path());
    QCoreApplication app(argc, argv);
    if (!brv::bench::onPrivateBus())
        return 1;
    TestGateway gateway;
    if (!gateway.listen() || !brv::bench::writeDetectSettings(dir.path(), gateway))
        return 1;
    const QString media = dir.filePath("media");
    QDir().mkpath(media);
    QString error;
    auto db = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!db || !db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media})) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }

    brv::bench::DetectProcess detector;
    if (!detector.launch(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!detector.start()) {
        std::fprintf(stderr, "StartD failed\n");
        return 1;
    }
    const qint64 pid = detector.pid();

    Changes changes(media);
    for (int i = 0; i < kWarmUp; ++i)
        changes.create();
    bool ok = letEventsRun([&] { return settled(*db, media); }, 60000);
    const Usage before = usageOf(pid);
    std::printf("detector pid %lld, %d files after the warm-up\n", pid, int(onDisk(media).size()));
    std::printf("%-22s %10s %12s\n", "", "RSS MiB", "descriptors");
    std::printf("%-22s %10.1f %12d\n", "before", before.rssMiB, before.descriptors);
    Usage after = before;
    for (int round = 1; ok && round <= kRounds; ++round) {
        changes.make(kChangesPerRound);
        ok = letEventsRun([&] { return settled(*db, media); }, 60000);
        after = usageOf(pid);
        std::printf("after %4d changes %s %10.1f %12d\n", round * kChangesPerRound, ok ? "   " : "(!)",
                    after.rssMiB, after.descriptors);
    }
    const qsizetype updates = gateway.requestsFor(112).size();

    const bool stopped = detector.quit();
    const qsizetype opened = gateway.requestsFor(100).size();
    const qsizetype closed = gateway.requestsFor(101).size();

    std::printf("%d files at the end, %lld index updates sent\n", int(onDisk(media).size()),
                static_cast<long long>(updates));
    std::printf("RSS growth: %+.1f MiB; descriptors: %+d (goal: flat)\n", after.rssMiB - before.rssMiB,
                after.descriptors - before.descriptors);
    std::printf("sessions opened %lld, closed %lld once it stopped (goal: equal)\n",
                static_cast<long long>(opened), static_cast<long long>(closed));
    if (!ok)
        std::printf("the rows did not follow the disk in time\n");
    return ok && stopped ? 0 : 1;
}
