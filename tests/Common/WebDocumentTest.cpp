// The document of the service's HTML: pictures come from the web alone, and the program's own picture goes
// by an address the program got for it, behind which there is no file.
#include "WebDocument.h"

#include "IndexFixture.h"
#include "TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

QImage shown(WebDocument& document, const QUrl& name) {
    return document.resource(QTextDocument::ImageResource, name).value<QImage>();
}

// What the document gives for a name that loads nothing: one invisible pixel.
bool isNothing(const QImage& image) {
    return image.size() == QSize(1, 1) && qAlpha(image.pixel(0, 0)) == 0;
}

TEST(WebDocumentTest, TheProgramsOwnPictureGoesByAnAddressMadeForItAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("quay.png");
    TestEnvironment::writeFile(file, Picture(6, 4, "PNG"));
    WebDocument document({});
    const QUrl first = document.setOwnPicture(QImage(file));
    EXPECT_EQ(shown(document, first).size(), QSize(6, 4));
    EXPECT_FALSE(first.isLocalFile());
    EXPECT_FALSE(first.toString().contains("quay")) << first.toString().toStdString();
    // The file behind the picture, however a page names it, stays out of reach.
    for (const QUrl& name : {QUrl::fromLocalFile(file), QUrl(file), QUrl(first.toString() + "/../quay.png"),
                             QUrl(first.toString() + file)})
        EXPECT_TRUE(isNothing(shown(document, name))) << name.toString().toStdString();

    // A new picture takes the place of the one before, under a new address.
    QImage other(2, 5, QImage::Format_RGB32);
    other.fill(Qt::blue);
    const QUrl second = document.setOwnPicture(other);
    EXPECT_NE(second, first);
    EXPECT_EQ(shown(document, second).size(), QSize(2, 5));
    EXPECT_TRUE(isNothing(shown(document, first)));
    EXPECT_TRUE(document.setOwnPicture(QImage()).isEmpty());
    EXPECT_TRUE(isNothing(shown(document, second)));
}

} // namespace
} // namespace brv::test
