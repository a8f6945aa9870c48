// A page helper that fails on purpose, by what the page, or a picture's file, says: "crash" aborts, "hog"
// takes memory until the helper's memory limit ends it, "stall" never answers, "babble" answers nonsense.
// Every page or picture it is asked for is added to the file named by BRV_PAGE_LOG, one line each; others are
// tried as by the real helper.
#include "PageTrialServer.h"
#include "ProcessLimits.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    brv::ProcessLimits::LimitMemory(brv::PageExchange::kMemoryBytes);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return brv::ServePageTrials([](const QString& page) {
        QFile log(qEnvironmentVariable("BRV_PAGE_LOG"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(QString(page).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n');
        log.close();
        if (page.contains(QLatin1String("crash")))
            std::abort();
        if (page.contains(QLatin1String("stall")))
            QThread::sleep(3600);
        if (page.contains(QLatin1String("babble"))) {
            std::fputs("nonsense of no length", stdout);
            std::fflush(stdout);
        }
        if (page.contains(QLatin1String("hog"))) {
            std::vector<char*> taken;
            for (;;) {
                char* block = new char[64 << 20];
                std::memset(block, 1, 64 << 20);
                taken.push_back(block);
            }
        }
    });
}
