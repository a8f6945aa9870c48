// Thumbnails per second: MakeThumbnail against ImageMagick's "convert -thumbnail", over the same generated
// pictures.
#include "BRV_Thumbnail_common.h"
#include "MFreeImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace brv;

namespace {

constexpr int kPictures = 200;
constexpr int kThumbSize = 75;

// Camera-like sizes in both orientations; every fourth picture is a PNG, the others JPEGs.
QStringList makePictures(const QString& folder) {
    const QSize sizes[] = {{1600, 1200}, {1200, 1600}, {1024, 1024}, {2048, 1536}, {800, 600}};
    QRandomGenerator random(20061213);
    QStringList paths;
    for (int i = 0; i < kPictures; ++i) {
        const QSize size = sizes[i % std::size(sizes)];
        QImage image(size, QImage::Format_RGB32);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 200, 230));
        gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 90));
        QPainter painter(&image);
        painter.fillRect(image.rect(), gradient);
        for (int shape = 0; shape < 40; ++shape) {
            painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000u));
            painter.drawEllipse(int(random.bounded(size.width())), int(random.bounded(size.height())),
                                int(random.bounded(400)) + 20, int(random.bounded(400)) + 20);
        }
        painter.end();
        const QString path =
            QStringLiteral("%1/picture%2.%3").arg(folder).arg(i).arg(i % 4 == 3 ? "png" : "jpg");
        image.save(path, nullptr, 90);
        paths << path;
    }
    return paths;
}

// The real ImageMagick, not a stand-in of the same name.
bool haveImageMagick() {
    QProcess probe;
    probe.start(QStringLiteral("convert"), {QStringLiteral("-version")});
    return probe.waitForFinished(30000) && probe.readAllStandardOutput().startsWith("Version: ImageMagick");
}

void report(const char* name, int made, qint64 ms) {
    std::printf("%-24s %3d thumbnails in %7.2f s: %7.1f thumbnails per second\n", name, made, ms / 1000.0,
                ms > 0 ? made * 1000.0 / ms : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    std::printf("making %d pictures...\n", kPictures);
    const QStringList pictures = makePictures(work.path());

    IconBuildFolder icons(work.path());
    QElapsedTimer timer;
    int made = 0;
    timer.start();
    for (const QString& path : pictures) {
        PictureKind kind = PictureKind::None;
        made += MakeThumbnail(icons.path(), path, kThumbSize, kind).isEmpty() ? 0 : 1;
    }
    report("MakeThumbnail", made, timer.elapsed());

    if (!haveImageMagick()) {
        std::printf("convert (ImageMagick) is not installed: no figure to compare with\n");
        return 0;
    }
    const QString geometry = QStringLiteral("%1x%1").arg(kThumbSize);
    const QString out = work.path() + QStringLiteral("/convert.jpg");
    made = 0;
    timer.restart();
    for (const QString& path : pictures) {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {path, QStringLiteral("-thumbnail"), geometry + QLatin1Char('^'),
                       QStringLiteral("-gravity"), QStringLiteral("center"), QStringLiteral("-extent"),
                       geometry, out});
        made += convert.waitForFinished(60000) && convert.exitCode() == 0 ? 1 : 0;
    }
    report("convert -thumbnail", made, timer.elapsed());
    return 0;
}
