// A page helper that fails on purpose, by what the page, or a picture's file, says: "crash" aborts, "hog"
// takes memory until the helper's memory limit ends it, "stall" never answers ("stall once" only the first
// time it is asked), "late" answers after three seconds asleep, "babble" answers nonsense. Every page or
// picture it is asked for is added to the file named by BRV_PAGE_LOG, one line each; others are tried as by
// the real helper.
#include "ProcessLimits.h"
#include "pages/PageTrialServer.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Logs the page, and tells how often it was asked for before.
int logged(const QString& page) {
    const QByteArray line = QString(page).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
    QFile log(qEnvironmentVariable("BRV_PAGE_LOG"));
    if (!log.open(QIODevice::ReadWrite | QIODevice::Append))
        return 0;
    log.seek(0);
    const int before = int(log.readAll().count(line));
    log.write(line);
    return before;
}

} // namespace

int main(int argc, char** argv) {
    brv::ProcessLimits::LimitMemory(brv::PageExchange::kMemoryBytes);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return brv::ServePageTrials([](const QString& page) {
        const int before = logged(page);
        if (page.contains(QLatin1String("crash")))
            std::abort();
        if (page.contains(QLatin1String("stall once")) ? before == 0 : page.contains(QLatin1String("stall")))
            QThread::sleep(3600);
        if (page.contains(QLatin1String("late")))
            QThread::sleep(3);
        if (page.contains(QLatin1String("babble"))) {
            std::fputs("nonsense of no length", stdout);
            std::fflush(stdout);
        }
        if (page.contains(QLatin1String("hog"))) {
            std::vector<char*> taken;
            for (;;) {
                // The limit is on what it maps, so a byte a block is enough: filling each block would
                // let a busy machine's speed, not the limit, decide when it ends.
                char* block = new char[64 << 20];
                block[0] = 1;
                taken.push_back(block);
            }
        }
    });
}
