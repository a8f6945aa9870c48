// The time from a file's creation in a netcast folder to its Files row, with the detector running as it does
// in the field (100 ms check tick). Goal: a new file recorded within 200 ms.
#include "Database.h"
#include "Detector.h"
#include "cWorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QTemporaryDir dir;
    qputenv("BRV_LOCAL_APPDATA", dir.filePath("local").toUtf8());
    qputenv("BRV_COMMON_APPDATA", dir.filePath("common").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("BRV_MACHINE_SETTINGS", dir.filePath("machine.reg").toUtf8());
    qputenv("BRV_CREDENTIALS", "file");
    qputenv("BRV_UNATTENDED", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    {
        QFile settings(dir.filePath("machine.reg"));
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write(
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
            "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n");
    }
    QString error;
    auto db = brv::OpenDatabase(brv::cWorkFolder().PublicPath(), error);
    const QString media = dir.filePath("media");
    QDir().mkpath(media);
    if (!db || !db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media}))
        return 1;

    brv::Detector detector;
    if (!detector.StartD(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    detector.setCommStatus(1);

    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("track %1.mp3").arg(i);
        QElapsedTimer timer;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (db->scalar("select [key] from files where [Filename]=?", {name}).isValid())
                loop.quit();
        });
        QFile file(media + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        timer.start();
        file.write("x");
        file.close();
        poll.start(1);
        loop.exec();
        latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Spread the files over the tick so each lands at another moment of it.
        QEventLoop pause;
        QTimer::singleShot(37, &pause, &QEventLoop::quit);
        pause.exec();
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("new file to Files row over %zu files: median %.1f ms, worst %.1f ms\n", latencies.size(),
                latencies[latencies.size() / 2], latencies.back());
    return 0;
}
