// Upload throughput of a large file to the test gateway: the file transmitter (the real program, as the
// responder starts it) beside curl posting the same blocks with the same addresses to the same server, and
// the transmitter's peak resident memory. Goals: at least 0.8 x curl's throughput, under 64 MiB.
// Usage: upload_bench [MiB]   (1024 unless given)
#include "BlockPlan.h"
#include "Database.h"
#include "GatewayProtocol.h"
#include "TestGateway.h"
#include "cWorkFolder.h"
#include "cXML.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

using brv::test::TestGateway;

constexpr qint64 kMiB = 1024 * 1024;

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

// Runs the program while this process's gateway keeps answering; the seconds it took, or -1.
double timedRun(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

// The largest resident size of the children waited for so far, in MiB.
double childPeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A curl configuration that posts every block of the file as the transmitter does, one connection for all.
bool writeCurlConfig(const QString& config, const QString& blocks, const QString& file,
                     const TestGateway& gateway, int session, int fileKey) {
    QFile source(file);
    QFile out(config);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const brv::BlockPlan plan = brv::BlockPlan::For(source.size());
    brv::cXML descriptor;
    descriptor.TotalSize = plan.Size;
    descriptor.BlockCount = plan.BlockCount;
    descriptor.FileKey = fileKey;
    descriptor.RemoteKey = 4711;
    QDir().mkpath(blocks);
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
        const QString url = brv::UploadBlockUrl(gateway.url(QStringLiteral("/brv/upload.asp")), session, 900,
                                                fileKey, 4711, brv::TmrNow(), descriptor.XML);
        out.write("url = \"" + url.toUtf8() + "\"\ndata-binary = \"@" + blockFile.toUtf8() +
                  "\"\nheader = \"Content-Type: application/octet-stream\"\noutput = \"/dev/null\"\n");
        if (block < plan.BlockCount)
            out.write("next\n");
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/upload-bench-XXXXXX"));
    qputenv("BRV_LOCAL_APPDATA", dir.filePath("local").toUtf8());
    qputenv("BRV_COMMON_APPDATA", dir.filePath("common").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", dir.filePath("machine.reg").toUtf8());
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * kMiB;

    QProcess version;
    version.start(QStringLiteral("curl"), {QStringLiteral("--version")});
    const QByteArray curlVersion =
        version.waitForFinished() ? version.readAllStandardOutput().split('\n').first() : "";
    if (!curlVersion.startsWith("curl ")) {
        std::fprintf(stderr, "curl is missing: run bench/setup-upload.sh\n");
        return 1;
    }

    TestGateway gateway;
    if (!gateway.listen())
        return 1;
    gateway.uploads().setFolder(dir.filePath("received"));
    gateway.uploads().setKeepBlockBodies(false);
    {
        QFile settings(dir.filePath("machine.reg"));
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write(
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
            "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n\"URL\"=\"" +
            gateway.url().toUtf8() + "\"\n\"UploadURL\"=\"" +
            gateway.url(QStringLiteral("/brv/upload.asp")).toUtf8() + "\"\n");
    }
    const QString file = dir.filePath("media/big.bin");
    QDir().mkpath(dir.filePath("media"));
    std::printf("writing a %lld MiB file...\n", size / kMiB);
    if (!writeNoise(file, size))
        return 1;

    QString error;
    auto db = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!db ||
        !db->exec("insert into files ([FolderKey], [UserKey], [Filename], [Path]) values (1, 1, ?, ?)",
                  {QStringLiteral("big.bin"), file}) ||
        !db->exec(
            "insert into uploads ([FileKey], [RemoteKey], [RequestKey], [Type], [Complete], [InProgress], "
            "[Error], [ErrorCode], [ElapsedTime]) values (1, 4711, 900, 1, 0, 0, 0, 0, 0)")) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }

    const double transmitter = timedRun(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Upload"), {"/UP", "1"});
    const double peak = childPeakMiB();
    const bool transmitterExact = sameContent(file, gateway.uploads().filePath(1));
    if (!transmitterExact) {
        QSqlQuery row = db->query("select currentblock, error, errorcode from uploads");
        if (row.next())
            std::printf("transmitter stopped at block %d, error %d, code %d\n", row.value(0).toInt(),
                        row.value(1).toInt(), row.value(2).toInt());
        QSqlQuery log = db->query("select [code], [description] from errorlog");
        while (log.next())
            std::printf("logged %d: %s\n", log.value(0).toInt(), qPrintable(log.value(1).toString()));
    }

    const QString config = dir.filePath("curl.cfg");
    if (!writeCurlConfig(config, dir.filePath("blocks"), file, gateway, gateway.openSession(), 2))
        return 1;
    const double curl = timedRun(QStringLiteral("curl"), {"-sS", "--fail", "-K", config});
    const bool curlExact = sameContent(file, gateway.uploads().filePath(2));

    const double mib = double(size) / kMiB;
    std::printf("%s\n", curlVersion.constData());
    std::printf("file %.0f MiB in %d blocks\n", mib, brv::BlockPlan::For(size).BlockCount);
    std::printf("transmitter: %.2f s, %.1f MiB/s, received %s\n", transmitter, mib / transmitter,
                transmitterExact ? "byte for byte" : "WRONG");
    std::printf("curl:        %.2f s, %.1f MiB/s, received %s\n", curl, mib / curl,
                curlExact ? "byte for byte" : "WRONG");
    std::printf("throughput ratio transmitter/curl: %.2f (goal >= 0.8)\n", curl / transmitter);
    std::printf("transmitter peak RSS: %.1f MiB (goal < 64)\n", peak);
    return transmitter > 0 && curl > 0 && transmitterExact && curlExact ? 0 : 1;
}
