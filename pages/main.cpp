#include "PageTrialServer.h"
#include "ProcessLimits.h"

#include <QGuiApplication>
#include <cstdio>

// The page helper: a page from the service is rebuilt, laid out and painted here first, apart from the
// window that wants to show it, so a page that holds the layout for long, or makes it run away with memory,
// costs this process only. It draws on no screen, but finds fonts as the windows do.
int main(int argc, char** argv) {
    if (!brv::ProcessLimits::LimitMemory(brv::PageExchange::kMemoryBytes)) {
        std::fprintf(stderr, "BRV_Tx_Page: the memory limit cannot be set\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return brv::ServePageTrials();
}
