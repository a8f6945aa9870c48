// A thumbnail helper that fails on purpose, by the file's name: "crash" aborts, "hog" takes memory until
// the helper's memory limit ends it, "stall" never answers. Every path it is asked for is added to the file
// named by BRV_THUMB_LOG; other pictures get their thumbnails as from the real helper.
#include "ProcessLimits.h"
#include "pictures/ThumbnailServer.h"

#include <QFile>
#include <QThread>
#include <cstdlib>
#include <vector>

int main() {
    brv::ProcessLimits::LimitMemory(brv::ThumbnailExchange::kMemoryBytes);
    return brv::ServePictures([](const QString& path) {
        QFile log(qEnvironmentVariable("BRV_THUMB_LOG"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(path.toUtf8() + '\n');
        log.close();
        if (path.contains(QLatin1String("crash")))
            std::abort();
        if (path.contains(QLatin1String("stall")))
            QThread::sleep(3600);
        if (path.contains(QLatin1String("hog"))) {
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
