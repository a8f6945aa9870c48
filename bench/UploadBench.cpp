// Upload of large files to the test gateway, at each size given: the file transmitter (the real program, as
// the responder starts it) beside two references that send the same blocks, with the same addresses and
// descriptors, to the same gateway: the raw client (RawUploadClient.h: this program run with --raw) and curl
// (one process, one kept connection, each block streamed from a file of its own, none loaded whole). The
// gateway runs in this process, each client in a process of its own, one client at a time; the clients take
// turns run after run. Each client's CPU time and peak resident memory come from its own rusage; the
// gateway's share of a core while a client runs shows when the gateway, not the client, sets the pace.
// Goals: at least 0.6 x the raw client's throughput, under 2.5 s of client CPU per GiB, under 64 MiB peak
// RSS, every file received byte for byte.
// Usage: upload_bench [--runs N] [MiB ...]   (3 runs of 100, 1024 and 4096 MiB unless given)
#include "BenchFolders.h"
#include "BlockPlan.h"
#include "GatewayProtocol.h"
#include "RawUploadClient.h"
#include "TestGateway.h"
#include "cWorkFolder.h"
#include "cXML.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using brv::test::TestGateway;

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kMediaKey = 4711;
constexpr int kRequestKey = 900;
// How often a child's peak memory is read while it runs.
constexpr std::chrono::milliseconds kSampleEvery{10};
const QList<qint64> kDefaultSizes = {100, 1024, 4096};

// The Files key under which each client's copy arrives.
enum Client { Transmitter = 1, Raw = 2, Curl = 3 };
const char* const kClientNames[] = {"", "transmitter", "raw client", "curl"};

// Incompressible content, written a MiB at a time.
bool writeNoise(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(11);
    QByteArray chunk(kMiB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written)) < 0)
            return false;
    }
    return true;
}

bool sameContent(const QString& a, const QString& b) {
    QFile left(a);
    QFile right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size())
        return false;
    while (!left.atEnd()) {
        if (left.read(4 * kMiB) != right.read(4 * kMiB))
            return false;
    }
    return true;
}

double seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double cpuSeconds(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// A child's peak resident memory, in MiB, as far as it has come. Its rusage cannot tell: a spawned child
// starts its count from the resident memory of the process that spawned it, this one with its gateway.
double peakOf(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return double(line.mid(6).trimmed().split(' ').first().toLongLong()) / 1024.0;
    }
    return 0;
}

// One client's run.
struct Run {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    // The gateway's CPU time over the run's wall time.
    double gatewayShare = 0;
};

// Runs the program in a process of its own while the gateway of this process keeps answering: the child's own
// CPU time when it ends, its peak memory while it runs.
Run runChild(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    Run run;
    const double gatewayBefore = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    // Readable once the child has ended; Debian 12's C library declares pidfd_open without C linkage.
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    if (exited >= 0) {
        QEventLoop loop;
        QSocketNotifier notifier(exited, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &loop,
                         [&] { run.peakMiB = std::max(run.peakMiB, peakOf(pid)); });
        sample.start(kSampleEvery);
        loop.exec();
        ::close(exited);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = double(timer.nsecsElapsed()) / 1e9;
    run.gatewayShare = (ownCpuSeconds() - gatewayBefore) / run.wall;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = cpuSeconds(usage);
    return run;
}

// The file cut into one file per block and a curl configuration that posts them, one after the other on one
// connection, with the addresses the transmitter uses.
bool writeCurlConfig(const QString& config, const QString& blocks, const QString& file,
                     const QString& uploadUrl, int session) {
    QFile source(file);
    QFile out(config);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const brv::BlockPlan plan = brv::BlockPlan::For(source.size());
    brv::cXML descriptor;
    descriptor.TotalSize = plan.Size;
    descriptor.BlockCount = plan.BlockCount;
    descriptor.FileKey = Curl;
    descriptor.RemoteKey = kMediaKey;
    QDir().mkpath(blocks);
    out.write("silent\nshow-error\nfail\nrequest = \"POST\"\n");
    for (qint32 block = 1; block <= plan.BlockCount; ++block) {
        const QString blockFile = blocks + QStringLiteral("/%1").arg(block);
        QFile part(blockFile);
        if (!part.open(QIODevice::WriteOnly) ||
            part.write(source.read(plan.SizeOf(block))) != plan.SizeOf(block))
            return false;
        descriptor.Block = block;
        descriptor.ActualBlockSize = plan.SizeOf(block);
        descriptor.LastBlock = block == plan.BlockCount;
        descriptor.MakeXML();
        const QString url = brv::UploadBlockUrl(uploadUrl, session, kRequestKey, Curl, kMediaKey,
                                                brv::TmrNow(), descriptor.XML);
        out.write("url = \"" + url.toUtf8() + "\"\nupload-file = \"" + blockFile.toUtf8() +
                  "\"\nheader = \"Content-Type: application/octet-stream\"\nheader = \"Expect:\"\n"
                  "output = \"/dev/null\"\n");
        if (block < plan.BlockCount)
            out.write("next\n");
    }
    return true;
}

QByteArray machineSettings(const TestGateway& gateway, const QString& uploadUrl) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
           "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n\"URL\"=\"" +
           gateway.url().toUtf8() + "\"\n\"UploadURL\"=\"" + uploadUrl.toUtf8() + "\"\n";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Spread {
    double median;
    double low;
    double high;
};

Spread spreadOf(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

void printSpread(const char* label, const Spread& spread, const char* unit) {
    std::printf("  %-34s %8.2f %s  (%.2f - %.2f)\n", label, spread.median, unit, spread.low, spread.high);
}

// Uploads a file of that size with every client, runs times; false when a run failed or a copy differed.
bool benchSize(const QString& root, qint64 mib, int runs) {
    const qint64 size = mib * kMiB;
    TestGateway gateway;
    if (!gateway.listen())
        return false;
    const QString received = root + QStringLiteral("/received");
    gateway.uploads().setFolder(received);
    gateway.uploads().setKeepBlockBodies(false);
    const QString uploadUrl = gateway.url(QStringLiteral("/brv/upload.asp"));
    QFile settings(root + QStringLiteral("/machine.reg"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(machineSettings(gateway, uploadUrl)) < 0)
        return false;
    settings.close();

    const QString file = root + QStringLiteral("/media/big.bin");
    QDir().mkpath(root + QStringLiteral("/media"));
    std::printf("\n%lld MiB (%d blocks); writing the file and curl's block files...\n", mib,
                brv::BlockPlan::For(size).BlockCount);
    std::fflush(stdout);
    const QString blocks = root + QStringLiteral("/blocks");
    const QString config = root + QStringLiteral("/curl.cfg");
    if (!writeNoise(file, size) || !writeCurlConfig(config, blocks, file, uploadUrl, gateway.openSession()))
        return false;

    QString error;
    auto db = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!db || !db->exec("delete from files") ||
        !db->exec(
            "insert into files ([key], [FolderKey], [UserKey], [Filename], [Path]) values (?, 1, 1, ?, ?)",
            {int(Transmitter), QStringLiteral("big.bin"), file})) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return false;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QStringList rawArguments = {QStringLiteral("--raw"),
                                      uploadUrl,
                                      file,
                                      QString::number(gateway.openSession()),
                                      QString::number(kRequestKey),
                                      QString::number(int(Raw)),
                                      QString::number(kMediaKey)};
    std::map<Client, std::vector<Run>> results;
    bool allOk = true;
    for (int run = 1; run <= runs; ++run) {
        for (const Client client : {Transmitter, Raw, Curl}) {
            Run result;
            if (client == Transmitter) {
                db->exec(
                    "insert into uploads ([FileKey], [RemoteKey], [RequestKey], [Type], [Complete], "
                    "[InProgress], [Error], [ErrorCode], [ElapsedTime]) values (?, ?, ?, 1, 0, 0, 0, 0, 0)",
                    {int(Transmitter), kMediaKey, kRequestKey});
                QSqlQuery newest = db->query("select max([key]) from uploads");
                const QString key = newest.next() ? newest.value(0).toString() : QString();
                result =
                    runChild(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Upload"), {QStringLiteral("/UP"), key});
            } else if (client == Raw) {
                result = runChild(self, rawArguments);
            } else {
                result = runChild(QStringLiteral("curl"), {QStringLiteral("-K"), config});
            }
            const QString copy = gateway.uploads().filePath(client);
            result.ok = result.ok && sameContent(file, copy);
            QFile::remove(copy);
            allOk = allOk && result.ok;
            std::printf("run %d %-12s %6.2f s %7.1f MiB/s   CPU %5.2f s (%4.2f s/GiB)   peak RSS %6.1f MiB   "
                        "gateway %3.0f %% of a core   %s   load %s\n",
                        run, kClientNames[client], result.wall, double(mib) / result.wall, result.cpu,
                        result.cpu * 1024 / double(mib), result.peakMiB, result.gatewayShare * 100,
                        result.ok ? "byte for byte" : "FAILED", loadAverage().constData());
            std::fflush(stdout);
            results[client].push_back(result);
        }
    }
    QDir(blocks).removeRecursively();
    QFile::remove(file);

    const auto collect = [&](Client client, auto value) {
        std::vector<double> values;
        for (const Run& run : results[client])
            values.push_back(value(run));
        return values;
    };
    const auto throughput = [mib](const Run& run) { return double(mib) / run.wall; };
    std::printf("%lld MiB, median of %d runs (lowest - highest):\n", mib, runs);
    for (const Client client : {Transmitter, Raw, Curl})
        printSpread(kClientNames[client], spreadOf(collect(client, throughput)), "MiB/s");
    std::vector<double> versusRaw;
    std::vector<double> versusCurl;
    for (int run = 0; run < runs; ++run) {
        versusRaw.push_back(results[Raw][run].wall / results[Transmitter][run].wall);
        versusCurl.push_back(results[Curl][run].wall / results[Transmitter][run].wall);
    }
    printSpread("transmitter / raw client (>= 0.6)", spreadOf(versusRaw), "x    ");
    printSpread("transmitter / curl", spreadOf(versusCurl), "x    ");
    for (const Client client : {Transmitter, Raw, Curl}) {
        const QByteArray label =
            QByteArray(kClientNames[client]) + " CPU per GiB" + (client == Transmitter ? " (< 2.5)" : "");
        printSpread(label.constData(),
                    spreadOf(collect(client, [mib](const Run& run) { return run.cpu * 1024 / double(mib); })),
                    "s    ");
    }
    for (const Client client : {Transmitter, Raw, Curl}) {
        const QByteArray label =
            QByteArray(kClientNames[client]) + " peak RSS" + (client == Transmitter ? " (< 64)" : "");
        printSpread(label.constData(), spreadOf(collect(client, [](const Run& run) { return run.peakMiB; })),
                    "MiB  ");
    }
    return allOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 8 && QByteArray(argv[1]) == "--raw")
        return brv::bench::RunRawUpload({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                         atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7])});

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/upload-bench-XXXXXX"));
    brv::bench::PointFoldersInto(dir.path());
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    QCoreApplication app(argc, argv);

    QStringList arguments = app.arguments().mid(1);
    int runs = 3;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--runs")) {
        runs = std::max(1, arguments[1].toInt());
        arguments = arguments.mid(2);
    }
    QList<qint64> sizes;
    for (const QString& argument : arguments)
        sizes << argument.toLongLong();
    if (sizes.isEmpty())
        sizes = kDefaultSizes;

    QProcess version;
    version.start(QStringLiteral("curl"), {QStringLiteral("--version")});
    const QByteArray curlVersion =
        version.waitForFinished() ? version.readAllStandardOutput().split('\n').first() : "";
    if (!curlVersion.startsWith("curl ")) {
        std::fprintf(stderr, "curl is missing: run bench/setup-upload.sh\n");
        return 1;
    }
    std::printf("%s\n%ld cores, load %s\n", curlVersion.constData(), sysconf(_SC_NPROCESSORS_ONLN),
                loadAverage().constData());

    bool allOk = true;
    for (const qint64 mib : sizes)
        allOk = benchSize(dir.path(), mib, runs) && allOk;
    std::printf("\nload at the end %s\n", loadAverage().constData());
    return allOk ? 0 : 1;
}
