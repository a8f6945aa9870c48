// The request responder over a long run: the real BRV_Tx_Respond, starting the real transmitter, against the
// test gateway for 800 polls that carry 40 upload requests (one every 20 polls). Prints the responder's
// resident memory and open descriptors after its start and after the run. Goal: both flat.
// Needs a session bus of its own, so that no installed responder answers: dbus-run-session --
// respond_soak_bench Usage: respond_soak_bench [polls] [uploads]   (800 and 40 unless given)
#include "BenchFolders.h"
#include "BusService.h"
#include "TestGateway.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using brv::test::PollRequest;
using brv::test::TestGateway;

const QString kBusName = QStringLiteral("brv_tx_respond.command");
constexpr int kPollIntervalMs = 20;
constexpr qint64 kFileSize = 300'000; // two blocks

// -1 marks a figure that could not be read.
struct Usage {
    qint64 rssKiB = -1;
    qsizetype descriptors = -1;
};

// RSS comes from the VmRSS line in kB. Descriptors are the entries counted in the process's fd
// folder, so an unreadable folder counts 0.
Usage usageOf(qint64 pid) {
    Usage usage;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // For "VmRSS:   12345 kB", trimming and taking the first word leaves 12345.
            if (line.startsWith("VmRSS:"))
                usage.rssKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    usage.descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size();
    return usage;
}

void print(const char* moment, const Usage& usage) {
    std::printf("%-34s RSS %7.1f MiB   open descriptors %3lld\n", moment, double(usage.rssKiB) / 1024.0,
                static_cast<long long>(usage.descriptors));
}

// The number of requests with that command number that the gateway has recorded.
qsizetype commandCount(const TestGateway& gateway, int command) {
    return gateway.requestsFor(command).size();
}

} // namespace

int main(int argc, char** argv) {
    // The bench's folders are pointed into the temporary directory before the settings file and
    // the database below are made there.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/respond-soak-XXXXXX"));
    brv::bench::PointFoldersInto(dir.path());
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    QCoreApplication app(argc, argv);
    const int polls = argc > 1 ? QByteArray(argv[1]).toInt() : 800;
    const int uploads = argc > 2 ? QByteArray(argv[2]).toInt() : 40;
    // Keeping uploads within polls makes the spacing below at least 1, so the division and the
    // modulo never see zero.
    if (polls <= 0 || uploads <= 0 || uploads > polls) {
        std::fprintf(stderr, "usage: respond_soak_bench [polls] [uploads], 0 < uploads <= polls\n");
        return 1;
    }
    // A responder already owning the name would answer instead of the one started here.
    if (brv::BusService::hasOwner(kBusName)) {
        std::fprintf(stderr, "a responder already runs on this bus: run the bench under dbus-run-session\n");
        return 1;
    }

    TestGateway gateway;
    if (!gateway.listen())
        return 1;
    gateway.uploads().setFolder(dir.filePath(QStringLiteral("received")));
    gateway.uploads().setKeepBlockBodies(false);
    {
        QFile settings(dir.filePath(QStringLiteral("machine.reg")));
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        // The settings are written in registry-export form. PollInterval is eight hex digits, so
        // 20 ms gives 00000014.
        settings.write(
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
            "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n\"URL\"=\"" +
            gateway.url().toUtf8() + "\"\n\"PollURL\"=\"" +
            gateway.url(QStringLiteral("/brv/poll.asp")).toUtf8() + "\"\n\"UploadURL\"=\"" +
            gateway.url(QStringLiteral("/brv/upload.asp")).toUtf8() + "\"\n\"PollInterval\"=dword:" +
            QByteArray::number(kPollIntervalMs, 16).rightJustified(8, '0') + "\n");
    }

    QString error;
    auto db = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!db) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    QDir().mkpath(dir.filePath(QStringLiteral("media")));
    QList<qint32> fileKeys;
    // Each file holds 300000 copies of one letter, cycling a to z. Its row's key is kept to name
    // it in a poll request.
    for (int i = 0; i < uploads; ++i) {
        const QString path = dir.filePath(QStringLiteral("media/clip%1.bin").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray(kFileSize, char('a' + i % 26))) != kFileSize)
            return 1;
        QSqlQuery insert = db->query("insert into files ([FolderKey], [UserKey], [Filename], [Path]) "
                                     "values (1, 1, ?, ?)",
                                     {QFileInfo(path).fileName(), path});
        if (!insert.isActive())
            return 1;
        fileKeys << insert.lastInsertId().toInt();
    }
    // One upload request every so many polls, the other polls empty.
    const int spacing = polls / uploads;
    for (int poll = 0; poll < polls; ++poll) {
        const int upload = poll / spacing;
        if (poll % spacing == 0 && upload < uploads)
            gateway.addPollBatch({PollRequest{
                1000 + upload, 13, QStringLiteral("%1&&%2|").arg(fileKeys[upload]).arg(5000 + upload)}});
        else
            gateway.addPollBatch({});
    }

    if (!brv::BusService::ensureStarted(kBusName, QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Respond"), {},
                                        10000)) {
        std::fprintf(stderr, "the responder did not start\n");
        return 1;
    }
    QDBusInterface responder(kBusName, brv::BusService::objectPath(), kBusName);
    responder.setTimeout(150000);
    // The responder's own pid, so that its /proc figures can be read.
    const qint64 pid = responder.property("pid").toLongLong();
    QDBusPendingCallWatcher started(responder.asyncCall(QStringLiteral("StartR")));
    // A reply that is late past 150 s or is an error ends the bench.
    if (!gateway.waitUntil([&] { return started.isFinished(); }, 150000) || started.isError()) {
        std::fprintf(stderr, "StartR failed: %s\n", qPrintable(started.error().message()));
        return 1;
    }
    // The first polls settle what a start loads lazily.
    gateway.waitUntil([&] { return commandCount(gateway, 102) >= 5; }, 60000);
    const Usage before = usageOf(pid);

    QElapsedTimer clock;
    clock.start();
    // A file counts once the gateway holds it at the full 300000 bytes.
    const auto received = [&] {
        int count = 0;
        for (const qint32 key : fileKeys)
            count += QFileInfo(gateway.uploads().filePath(key)).size() == kFileSize ? 1 : 0;
        return count;
    };
    // Each request ends as a file received whole, or as a 107 or 122 request (reported below as
    // refused and marked dead). The run is over once these together reach the upload count.
    const auto ended = [&] {
        return commandCount(gateway, 122) + qsizetype(received()) + gateway.requestsFor(107).size() >=
               uploads;
    };
    const bool ran =
        gateway.waitUntil([&] { return commandCount(gateway, 102) >= polls && ended(); }, 30 * 60000);
    const double seconds = double(clock.elapsed()) / 1000.0;
    const qsizetype pollsRun = commandCount(gateway, 102);
    // Ended transmitters are cleared on the next polls.
    const qsizetype settled = commandCount(gateway, 102) + 5;
    gateway.waitUntil([&] { return commandCount(gateway, 102) >= settled; }, 60000);
    const Usage after = usageOf(pid);

    // The bench waits up to 30 s for the bus name to be released.
    responder.asyncCall(QStringLiteral("Quit"));
    gateway.waitUntil([] { return !brv::BusService::hasOwner(kBusName); }, 30000);

    std::printf("%lld polls in %.1f s (poll interval %d ms)\n", static_cast<long long>(pollsRun), seconds,
                kPollIntervalMs);
    std::printf("%d upload requests: %d files received whole, %lld refused, %lld marked dead\n", uploads,
                received(), static_cast<long long>(commandCount(gateway, 107)),
                static_cast<long long>(commandCount(gateway, 122)));
    print("after the start and 5 polls:", before);
    print("after the run:", after);
    std::printf("growth: RSS %+.1f MiB, open descriptors %+lld\n",
                double(after.rssKiB - before.rssKiB) / 1024.0,
                static_cast<long long>(after.descriptors - before.descriptors));
    // Only timing and whole files decide the exit code. Memory and descriptor growth are just
    // printed.
    return ran && received() == uploads ? 0 : 1;
}
