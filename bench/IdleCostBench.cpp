// What the whole system costs while nothing happens, measured as a user runs it: the tray program with its
// status window and its icon in a notification area on the X server of DISPLAY (run the bench under
// tests/support/with-xserver.sh, Xvfb with openbox; the bench keeps the notification area, as a desktop's
// panel does), the detector, the responder and the bubble it starts, the test gateway answering every poll
// on the session bus this bench is started on (run it under dbus-run-session), and one netcast folder of the
// size given, prepared as the wizard prepares a channel's folder and already sent. Once the start has
// settled and 5 s of rest have passed, each process's CPU time is read from /proc over the measured span
// and printed as a share of one core, beside the total; the session bus's own share follows apart, as the
// bus is the desktop's and not the system's. The share is given twice: from the clock ticks of
// /proc/PID/stat, as top shows it, and from the threads' exact run time; the wake-ups a second follow, as
// each one costs the scheduler more than the little work it brings. With --busy N, N busy loops run beside
// the system from the rest on, as other work on the machine does (a wake-up then finds its caches cold and
// its core taken). With --console the channels console stays open as after a sign-up and a new file brings
// the new-media bubble up; with --offscreen the windows draw off screen, without a notification area.
// Goals: the whole system within 0.3 % of a core, the detector within 0.05 %, quiet and beside other work.
// Usage: idle_cost_bench [--offscreen] [--console] [--busy N] [files] [seconds] [poll ms]
//        (10000 files, 30 s, PollInterval 1000 ms)
#include "AccountEntries.h"
#include "DesktopPanel.h"
#include "FolderPreparation.h"
#include "ProcessFigures.h"
#include "ScriptedPrompter.h"
#include "TestGateway.h"
#include "TrayContext.h"
#include "cWorkFolder.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using brv::test::TestGateway;

struct Server {
    const char* label;
    const char* busName;
};

constexpr Server kServers[] = {
    {"BRV_Tx_Detect", "brv_tx_detect.command"},
    {"BRV_Tx_Respond", "brv_tx_respond.command"},
    {"BRV_Tx_Message", "brv_tx_message.cmessage"},
};

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 ownerPid(const QString& busName) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus->isServiceRegistered(busName))
        return 0;
    return bus->servicePid(busName).value();
}

void setUp(const QTemporaryDir& dir, const TestGateway& gateway, int pollMs, bool offscreen) {
    qputenv("QT_QPA_PLATFORM", offscreen ? "offscreen" : "xcb");
    qputenv("BRV_LOCAL_APPDATA", dir.filePath(QStringLiteral("local")).toUtf8());
    qputenv("BRV_COMMON_APPDATA", dir.filePath(QStringLiteral("common")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", dir.filePath(QStringLiteral("machine.reg")).toUtf8());
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    for (const char* folder : {"local", "common", "config"})
        QDir().mkpath(dir.filePath(QLatin1String(folder)));
    QFile settings(dir.filePath(QStringLiteral("machine.reg")));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\r\n"
                                  "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\r\n"
                                  "\"URL\"=\"%1\"\r\n\"PollURL\"=\"%2\"\r\n\"UploadURL\"=\"%3\"\r\n"
                                  "\"PollInterval\"=dword:%4\r\n\"InstallPassword\"=\"install-secret\"\r\n")
                       .arg(gateway.url(), gateway.url(QStringLiteral("/brv/poll.asp")),
                            gateway.url(QStringLiteral("/brv/upload.asp")))
                       .arg(pollMs, 8, 16, QLatin1Char('0'))
                       .toUtf8());
}

bool seed(const QString& media, int files) {
    brv::TrayContext context;
    QString error;
    context.Conn = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    if (!context.Conn) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(error));
        return false;
    }
    if (!brv::SaveUser(context, QStringLiteral("idle@example.test"), QStringLiteral("idle-pw"), {}, {}))
        return false;
    // A tree of folders of 100 files each, as a media library would be.
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/set%2").arg(media).arg(i / 100, 4, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/clip%2.mp3").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("ID3");
    }
    brv::cExclusionMgr exclusions;
    exclusions.Load(*context.Conn);
    brv::ScriptedPrompter prompter;
    brv::Prompter::setCurrent(&prompter);
    // The large-folder question is answered Yes.
    prompter.answerMessage(brv::Prompter::Yes);
    brv::FolderPreparation preparation(*context.Conn, exclusions);
    QString path = media;
    bool isNew = false;
    const qint32 key = preparation.PrepareFolder(path, isNew);
    brv::Prompter::setCurrent(nullptr);
    if (key <= 0) {
        std::fprintf(stderr, "the folder could not be prepared\n");
        return false;
    }
    // The wizard has sent the channel: nothing of it is pending.
    return context.Conn->exec(QStringLiteral("update files set [new]=0, [changed]=0, [renamed]=0, "
                                             "[deleted]=0, [wizardchange]=0"));
}

// Whether the bubble shows a notice, as its state tells the tray program.
bool bubbleUp() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("brv_tx_message.cmessage"), QStringLiteral("/"), QString(), QStringLiteral("State"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 3 &&
           reply.arguments().at(2).toInt() != 0;
}

// Waits until the service has heard nothing but polls for the quiet span: the start-up's indexing is over.
void settle(TestGateway& gateway, int quietMs, int limitMs) {
    QDeadlineTimer limit(limitMs);
    qsizetype seen = gateway.requests().size();
    QElapsedTimer quiet;
    quiet.start();
    while (!limit.hasExpired() && quiet.elapsed() < quietMs) {
        wait(250);
        const QList<brv::test::RecordedRequest> all = gateway.requests();
        for (qsizetype i = seen; i < all.size(); ++i)
            if (!all[i].path().contains("poll"))
                quiet.restart();
        seen = all.size();
    }
}

// Busy loops beside the system, each a process of its own that spins until it is ended.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The load average of the last minute, as the figures are read beside it.
double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

struct Figures {
    long long ticks = -1;
    brv::bench::ThreadWork work;
};

Figures figuresOf(qint64 pid) {
    if (pid <= 0)
        return {};
    return {brv::bench::cpuTicksOf(pid), brv::bench::threadWorkOf(pid)};
}

// Shares of one core, from the clock ticks and from the exact run time, and wake-ups a second.
struct Usage {
    double share = 0;
    double run = 0;
    double wakes = 0;
};

std::optional<Usage> usageOver(const Figures& before, const Figures& after, double seconds) {
    if (before.ticks < 0 || after.ticks < 0)
        return std::nullopt;
    return Usage{100.0 * double(after.ticks - before.ticks) / double(sysconf(_SC_CLK_TCK)) / seconds,
                 100.0 * double(after.work.runNs - before.work.runNs) / 1e9 / seconds,
                 double(after.work.sleeps - before.work.sleeps) / seconds};
}

void printRow(const char* label, const Usage& usage, const char* note) {
    std::printf("  %-16s %8.3f %% %8.3f %% %12.1f   %s\n", label, usage.share, usage.run, usage.wakes, note);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool offscreen = arguments.removeAll(QStringLiteral("--offscreen")) > 0;
    const bool withConsole = arguments.removeAll(QStringLiteral("--console")) > 0;
    int busy = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--busy")); at >= 0) {
        busy = arguments.value(at + 1).toInt();
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    }
    const int files = arguments.size() > 0 ? arguments[0].toInt() : 10000;
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 30;
    const int pollMs = arguments.size() > 2 ? arguments[2].toInt() : 1000;
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "needs a session bus: run it under dbus-run-session\n");
        return 2;
    }
    if (!offscreen && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "needs an X server as a user has it: run it under tests/support/with-xserver.sh, "
                     "or give --offscreen\n");
        return 2;
    }

    QTemporaryDir dir;
    TestGateway gateway;
    if (!dir.isValid() || !gateway.listen())
        return 2;
    setUp(dir, gateway, pollMs, offscreen);
    const QString media = dir.filePath(QStringLiteral("media"));
    if (!seed(media, files))
        return 2;

    // A desktop's panel: the tray icon is drawn into its notification area at every change, as a user sees
    // it.
    std::optional<brv::test::DesktopPanel> panel;
    if (!offscreen) {
        panel.emplace();
        if (!panel->openNotificationArea()) {
            std::fprintf(stderr, "no notification area could be opened on the X server\n");
            return 2;
        }
    }

    QProcess tray;
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.start(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Main"), {});
    if (!tray.waitForStarted())
        return 2;

    QList<QPair<QString, qint64>> processes{{QStringLiteral("BRV_Main"), tray.processId()}};
    QDeadlineTimer startLimit(120000);
    for (const Server& server : kServers) {
        qint64 pid = 0;
        while (!(pid = ownerPid(QLatin1String(server.busName))) && !startLimit.hasExpired())
            wait(100);
        if (!pid) {
            std::fprintf(stderr, "%s did not start\n", server.label);
            return 1;
        }
        processes.append({QLatin1String(server.label), pid});
    }
    if (panel && panel->dockIcon(120000).isNull()) {
        std::fprintf(stderr, "the tray icon did not come into the notification area\n");
        return 1;
    }
    settle(gateway, 10000, 300000);
    // As after a user's sign-up, the channels console stays open beside the status window.
    QProcess console;
    if (withConsole) {
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.setStandardOutputFile(QProcess::nullDevice());
        console.start(QStringLiteral(BRV_PROGRAM_DIR "/BRV_Tx_Vivuve"), {});
        if (!console.waitForStarted())
            return 2;
        processes.append({QStringLiteral("BRV_Tx_Vivuve"), console.processId()});
        settle(gateway, 5000, 60000);
        // A new file, as a user adds one: once its change has reached the service, the tray asks about it.
        QFile fresh(media + QStringLiteral("/set0000/fresh.mp3"));
        if (!fresh.open(QIODevice::WriteOnly) || fresh.write("ID3") != 3)
            return 2;
        fresh.close();
        QDeadlineTimer bubbleLimit(60000);
        while (!bubbleUp() && !bubbleLimit.hasExpired())
            wait(200);
        if (bubbleLimit.hasExpired()) {
            std::fprintf(stderr, "the new-media bubble did not come up\n");
            return 1;
        }
        // The tray's reads that follow the bubble are over.
        wait(3000);
    }

    const BusyLoops loops(busy);
    // The rest the span starts after, as a user's measure waits for it.
    wait(5000);
    const double loadBefore = loadAverage();
    const qint64 busPid = ownerPid(QStringLiteral("org.freedesktop.DBus"));
    std::vector<Figures> before;
    for (const auto& process : processes)
        before.push_back(figuresOf(process.second));
    const Figures busBefore = figuresOf(busPid);
    QElapsedTimer span;
    span.start();
    wait(seconds * 1000);
    const double elapsed = span.elapsed() / 1000.0;

    std::printf("idle cost over %.1f s, %d watched files, PollInterval %d ms, %s%s, %d busy loops beside, "
                "load average %.1f to %.1f\n",
                elapsed, files, pollMs,
                offscreen ? "drawn off screen" : "on the X server with the icon in a notification area",
                withConsole ? ", the console open and the new-media bubble up" : "", busy, loadBefore,
                loadAverage());
    std::printf("  %-16s %10s %10s %12s   (share of one core)\n", "", "stat", "run time", "wake-ups/s");
    Usage total;
    for (qsizetype i = 0; i < processes.size(); ++i) {
        const std::optional<Usage> usage =
            usageOver(before[size_t(i)], figuresOf(processes[i].second), elapsed);
        if (!usage) {
            std::printf("  %-16s ended during the measurement\n", qPrintable(processes[i].first));
            continue;
        }
        total.share += usage->share;
        total.run += usage->run;
        total.wakes += usage->wakes;
        printRow(qPrintable(processes[i].first), *usage, "");
    }
    printRow("whole system", total, "(goal: within 0.3 %; the detector within 0.05 %)");
    if (const std::optional<Usage> bus = usageOver(busBefore, figuresOf(busPid), elapsed))
        printRow("session bus", *bus, "(apart: the desktop's)");

    // The system ends in order, which takes the gateway's answers: this bench's events run meanwhile. The
    // folders the programs use go with the bench.
    if (console.state() != QProcess::NotRunning)
        ::kill(pid_t(console.processId()), SIGTERM);
    ::kill(pid_t(tray.processId()), SIGTERM);
    const QDeadlineTimer endLimit(60000);
    while (tray.state() != QProcess::NotRunning && !endLimit.hasExpired())
        wait(100);
    for (const Server& server : kServers)
        while (ownerPid(QLatin1String(server.busName)) && !endLimit.hasExpired())
            wait(100);
    return 0;
}
