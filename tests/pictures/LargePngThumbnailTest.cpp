// Thumbnails of large PNGs, which are averaged down while they are decoded instead of being loaded whole.
#include "TestEnvironment.h"
#include "ThumbnailScene.h"
#include "pictures/BoxReduction.h"
#include "pictures/FreeImagePicture.h"
#include "pictures/MFreeImage.h"
#include "pictures/ReducedPng.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace brv;

namespace {

constexpr int kSize = 75;

// The thumbnail scene with fine stripes and thin lines, which a thumbnail made another way shows first.
QImage detailedScene(int width, int height) {
    QImage image = test::ThumbnailScene(width, height);
    QPainter painter(&image);
    for (int x = width / 2; x < width * 3 / 4; x += 7)
        painter.fillRect(x, height / 5, 3, height / 3, QColor(250, 250, 120));
    for (int i = 0; i < 30; ++i) {
        painter.setPen(QPen(QColor::fromHsv(i * 12, 200, 200), 2 + i % 4));
        painter.drawLine(0, i * height / 30, width, height - i * height / 45);
    }
    return image;
}

// The scene with a hole around its centre, fully transparent inside and fading out, whose colours stay
// under the transparent pixels.
QImage withHole(const QImage& scene) {
    QImage image = scene.convertToFormat(QImage::Format_ARGB32);
    const double inner = std::min(image.width(), image.height()) / 8.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double distance = std::hypot(x - image.width() / 2.0, y - image.height() / 2.0);
            const int alpha = std::clamp(int((distance - inner) * 255 / inner), 0, 255);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return image;
}

// The PNG with a gAMA chunk of the given gamma (in 1/100000) after its header.
QByteArray withGamma(const QByteArray& png, quint32 gamma) {
    QByteArray chunk("gAMA");
    for (const int shift : {24, 16, 8, 0})
        chunk += char(gamma >> shift);
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())));
    QByteArray framed = QByteArray::fromHex("00000004") + chunk;
    for (const int shift : {24, 16, 8, 0})
        framed += char(crc >> shift);
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    return png.left(afterHeader) + framed + png.mid(afterHeader);
}

QByteArray encodeJpeg(FIBITMAP* bitmap) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD length = 0;
    QByteArray bytes;
    if (FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, 0) &&
        FreeImage_AcquireMemory(memory, &data, &length))
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    FreeImage_CloseMemory(memory);
    return bytes;
}

// The thumbnail as it was made before: FreeImage's bicubic filter over the whole decoded picture, laid on
// white where transparent, cut to a square around the centre.
QByteArray wholePictureThumbnail(const QString& path) {
    const Bitmap full(FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0));
    const double w = FreeImage_GetWidth(full.get());
    const double h = FreeImage_GetHeight(full.get());
    const int width = w > h ? int(std::nearbyint(w / h * kSize)) : kSize;
    const int height = w < h ? int(std::nearbyint(kSize / (w / h))) : kSize;
    const Bitmap scaled(FreeImage_Rescale(full.get(), width, height, FILTER_BICUBIC));
    RGBQUAD white{255, 255, 255, 0};
    const unsigned bpp = FreeImage_GetBPP(scaled.get());
    const Bitmap ready(bpp == 32 && FreeImage_IsTransparent(scaled.get())
                           ? FreeImage_Composite(scaled.get(), FALSE, &white, nullptr)
                       : bpp == 8 ? FreeImage_Clone(scaled.get())
                                  : FreeImage_ConvertTo24Bits(scaled.get()));
    const int left = int(std::nearbyint((width - kSize) / 2.0));
    const int top = int(std::nearbyint((height - kSize) / 2.0));
    const Bitmap cut(FreeImage_Copy(ready.get(), left, top, left + kSize, top + kSize));
    return encodeJpeg(cut.get());
}

class LargePngTest : public ::testing::Test {
protected:
    QString media(const QString& name) const { return env.path(name); }

    test::TestEnvironment env;
};

} // namespace

TEST(BoxReduction, EachPixelIsTheRoundedMeanOfItsBox) {
    // 10 x 7 reduced to 3 x 2: boxes of 3, 3 and 4 columns and of 3 and 4 rows. The first sample of a pixel
    // is 25 times its column, the second 30 times its row.
    BoxReduction reduction(10, 7, 2, 3, 2);
    for (int y = 0; y < 7; ++y) {
        quint8 row[20];
        for (int x = 0; x < 10; ++x) {
            row[2 * x] = quint8(25 * x);
            row[2 * x + 1] = quint8(30 * y);
        }
        reduction.AddRow(row);
    }
    ASSERT_EQ(reduction.Width(), 3);
    ASSERT_EQ(reduction.Height(), 2);
    const int columns[] = {25, 100, 188}; // 187.5 rounds up
    const int rows[] = {30, 135};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(reduction.Row(y)[2 * x], columns[x]) << x << "," << y;
            EXPECT_EQ(reduction.Row(y)[2 * x + 1], rows[y]) << x << "," << y;
        }
}

TEST_F(LargePngTest, WhichPngsAreAveragedDown) {
    // A thumbnail of 75 keeps at least 450 pixels on the shorter side: 1350 is averaged by 3, 899 not at all.
    const QImage scene = detailedScene(1800, 1350);
    ASSERT_TRUE(scene.save(media("rgb.png")));
    ASSERT_TRUE(withHole(scene).save(media("rgba.png")));
    ASSERT_TRUE(scene.convertToFormat(QImage::Format_Grayscale8)
                    .transformed(QTransform().rotate(90))
                    .save(media("grey.png")));
    ASSERT_TRUE(detailedScene(1800, 899).save(media("small.png")));
    ASSERT_TRUE(scene.convertToFormat(QImage::Format_Indexed8).save(media("palette.png")));
    ASSERT_TRUE(withHole(scene).convertToFormat(QImage::Format_RGBA64).save(media("deep.png")));
    {
        const Bitmap loaded(FreeImage_Load(FIF_PNG, QFile::encodeName(media("rgb.png")).constData(), 0));
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, loaded.get(),
                                   QFile::encodeName(media("interlaced.png")).constData(), PNG_INTERLACED));
    }
    QFile whole(media("rgb.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    test::TestEnvironment::writeFile(media("cut-short.png"), whole.read(whole.size() / 2));

    const struct {
        const char* name;
        QSize reduced; // empty: left to FreeImage
        unsigned bpp;
    } cases[] = {
        {"rgb.png", {600, 450}, 24}, {"rgba.png", {600, 450}, 32}, {"grey.png", {450, 600}, 8},
        {"small.png", {}, 0},        {"palette.png", {}, 0},       {"deep.png", {}, 0},
        {"interlaced.png", {}, 0},   {"cut-short.png", {}, 0},     {"missing.png", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SourcePicture picture = LoadReducedPng(media(c.name), kSize);
        if (c.reduced.isEmpty()) {
            EXPECT_FALSE(picture.Pixels);
            continue;
        }
        ASSERT_TRUE(picture.Pixels);
        EXPECT_EQ(QSize(int(FreeImage_GetWidth(picture.Pixels.get())),
                        int(FreeImage_GetHeight(picture.Pixels.get()))),
                  c.reduced);
        EXPECT_EQ(FreeImage_GetBPP(picture.Pixels.get()), c.bpp);
        EXPECT_EQ(QSize(picture.Width, picture.Height),
                  c.reduced.width() > c.reduced.height() ? QSize(1800, 1350) : QSize(1350, 1800));
    }
    // The PNG cut short gets no thumbnail, as when it was loaded whole.
    EXPECT_TRUE(MakeJpegThumbnail(media("cut-short.png"), kSize).isEmpty());
}

TEST_F(LargePngTest, ThumbnailsLookAsWhenThePictureWasLoadedWhole) {
    const struct {
        const char* name;
        QImage picture;
        quint32 gamma; // of a gAMA chunk, in 1/100000; 0: none
    } cases[] = {
        {"camera-size transparent", withHole(detailedScene(3640, 2400)), 0},
        {"tall", detailedScene(1000, 2100), 0},
        {"grey", detailedScene(1600, 1500).convertToFormat(QImage::Format_Grayscale8), 0},
        {"linear gamma", detailedScene(1500, 1000), 100000},
        {"transparent with the usual gamma", withHole(detailedScene(1200, 1500)), 45455},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = c.picture;
        picture.setText(QStringLiteral("Comment"), QStringLiteral("Brisvane sample"));
        picture.setDotsPerMeterX(11811);
        picture.setDotsPerMeterY(11811);
        const QString path = media(QStringLiteral("picture.png"));
        ASSERT_TRUE(picture.save(path));
        if (c.gamma != 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray png = file.readAll();
            file.close();
            test::TestEnvironment::writeFile(path, withGamma(png, c.gamma));
        }
        ASSERT_TRUE(LoadReducedPng(path, kSize).Pixels);

        const QByteArray ours = MakeJpegThumbnail(path, kSize);
        const QByteArray before = wholePictureThumbnail(path);
        const QImage thumbnail = QImage::fromData(ours, "JPG");
        const QImage expected = QImage::fromData(before, "JPG");
        ASSERT_EQ(thumbnail.size(), QSize(kSize, kSize));
        ASSERT_EQ(expected.size(), QSize(kSize, kSize));
        const test::Difference d = test::difference(thumbnail, expected);
        EXPECT_LE(d.Largest, 16);
        EXPECT_LT(d.Mean, 1.0);
        // The JPEG says the same of the picture: its resolution, and its comment when it had one before.
        EXPECT_EQ(ours.left(20).toHex(), before.left(20).toHex());
        EXPECT_EQ(ours.contains("Brisvane sample"), before.contains("Brisvane sample"));
    }
}
