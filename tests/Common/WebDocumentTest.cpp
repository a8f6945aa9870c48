// The document of the service's HTML: pictures come from the web alone, and the program's own picture goes
// by an address the program got for it, behind which there is no file.
#include "WebDocument.h"

#include "IndexFixture.h"
#include "PageRebuilder.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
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

// Pictures from the web are decoded apart from the document's thread, shown no larger than a page may ask
// for, and a document keeps no more of them than it can hold: past that, a picture shows nothing, however
// often the page is read again.
TEST(WebDocumentTest, PicturesFromTheWebAreShownWithinSizeAndMemory) {
    const QByteArray large = Picture(3000, 1500, "PNG");
    WebDocument document([&](const QUrl&) { return large; });
    QSignalSpy arrived(&document, &WebDocument::pictureArrived);
    const auto shownPictures = [&] {
        QList<QSize> sizes;
        for (int i = 0; i < 10; ++i) {
            const QImage picture = shown(document, QUrl(QStringLiteral("http://127.0.0.1/p%1.png").arg(i)));
            if (!isNothing(picture))
                sizes << picture.size();
        }
        return sizes;
    };
    EXPECT_TRUE(shownPictures().isEmpty()) << "nothing before the helper's answer";
    while (arrived.size() < 10 && arrived.wait(20000))
        ;
    EXPECT_EQ(arrived.size(), 10);
    const qsizetype fit = WebDocument::MaxPicturePixels / (3000 * 1500);
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        document.setHtml("<p>again</p>");
        EXPECT_EQ(shownPictures(), QList<QSize>(fit, QSize(2000, 1000)));
    }
    EXPECT_EQ(arrived.size(), 10) << "each decoded once";
}

QString repeated(const QString& part, int times) {
    QString text;
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

QString nestedTables(int depth) {
    return repeated("<table><tr><td>", depth) + "x" + repeated("</td></tr></table>", depth);
}

// An invitation of the kind the service sends: a few tables deep, with paragraphs, fonts and pictures.
const QString kOrdinaryPage =
    "<html><head><title>Invitation</title><style>td { padding: 4px; }</style></head><body>\n"
    "<table width=\"600\" border=0 cellpadding=\"0\"><tr><td align=center>\n"
    "<table width=\"100%\"><tr><td><img src=\"http://127.0.0.1/logo.png\" alt='Brisvane'></td>\n"
    "<td><font face=\"Arial\" size=4><b>Trip</b></font><br>A channel by Ann &amp; Co</td></tr>\n"
    "<tr><td colspan=2><table><tr><td><p>Dear friend,<br/>join <i>Trip</i>.<p>See you there!</td></tr>"
    "</table></td></tr></table>\n"
    "<p><a href=\"#\" id=\"changetoken\">Change representative image</a></p>\n"
    "<!-- footer --><hr><p><small>&laquo;Subscription URL will appear here.&raquo;</small></p>\n"
    "</td></tr></table></body></html>";

QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// An ordinary page goes to the view rebuilt, but reads and looks as it came: the same text, tables, pictures
// and links.
TEST(WebDocumentTest, AnOrdinaryPageShowsAsItCame) {
    WebDocument document({});
    document.setServiceStyleSheet("td { padding: 4px; }\np.note { font-size: 9pt; color: #336699 }");
    const QString shown = document.showable(kOrdinaryPage);
    EXPECT_EQ(plainText(shown), plainText(kOrdinaryPage));
    for (const char* part :
         {"<img src=\"http://127.0.0.1/logo.png\" alt=\"Brisvane\">", "<a href=\"#\" id=\"changetoken\">",
          "<font face=\"Arial\" size=\"4\"><b>Trip</b>", "<td colspan=\"2\">",
          "<table width=\"600\" border=\"0\" cellpadding=\"0\">"})
        EXPECT_TRUE(shown.contains(part)) << part << "\n" << shown.toStdString();
    EXPECT_EQ(shown.count("<table"), 3);
    EXPECT_EQ(document.defaultStyleSheet(),
              "td { padding: 4px; }\np.note { font-size: 12px; color: #336699; }\n");
}

// Pages too long, or with too many tags, for even the parser to read at a small cost, and pages that rebuilt
// could not be read or laid out at all, give way to a notice. Nesting is flattened, not refused; what the
// layout costs is left to the page's trial.
TEST(WebDocumentTest, APageIsShownOnlyWhenTheLayoutCanAffordIt) {
    struct Case {
        const char* what;
        QString html;
        bool shown;
    };
    const QList<Case> cases{
        {"an ordinary invitation", kOrdinaryPage, true},
        {"tables ten deep", nestedTables(10), true},
        {"tables 500 deep, flattened", nestedTables(500), true},
        {"tables 5,000 deep, a crash", nestedTables(5000), false},
        {"tables left open", repeated("<table><tr><td>", 900) + "x", true},
        {"divisions a thousand deep", repeated("<div>", 1000) + "x" + repeated("</div>", 1000), true},
        {"divisions 100,000 deep", repeated("<div>", 100000) + "x" + repeated("</div>", 100000), false},
        {"paragraphs, cells and items left open",
         "<table><tr><td>a<td>b<tr><td>c</table><ul>" + repeated("<li>item", 200) + "</ul>" +
             repeated("<p>paragraph", 1000),
         true},
        {"line breaks and a hundred pictures",
         "<p>" + repeated("word<br>", 500) + repeated("<img src=\"http://127.0.0.1/a.png\">", 100), true},
        {"a picture too many", "<p>" + repeated("<IMG src=\"http://127.0.0.1/a.png\">", 101), false},
        {"a script that compares with <", "<script>if (a < b && c<d) go();</script><p>x</p>", true},
        {"5,000 tags in a comment", "<!--" + repeated("<table><tr><td>", 5000) + "-->", false},
        {"three cells spanning 1,000 columns",
         "<table><tr>" + repeated("<td colspan=20480>x</td>", 3) + "</tr></table>", true},
        {"cells spanning 1,000 columns in 20 rows",
         "<table>" + repeated("<tr><td colspan=20480>x</td></tr>", 60) + "</table>", false},
        {"rows of cells four tables deep",
         repeated("<table><tr><td>", 4) + "<table>" +
             repeated("<tr><td>cell one</td><td>cell two</td></tr>", 200) + "</table>" +
             repeated("</td></tr></table>", 4),
         false},
        {"four layout tables around 200 short paragraphs",
         repeated("<table width=100%><tr><td>", 4) +
             repeated("<p>A short paragraph of the page, as the service writes one in its invitations.</p>",
                      200) +
             repeated("</td></tr></table>", 4),
         true},
        {"a page of 128 KiB", repeated("x", PageRebuilder::MaxLength), true},
        {"a page longer than 128 KiB", repeated("x", PageRebuilder::MaxLength + 1), false},
    };
    WebDocument document({});
    for (const Case& page : cases) {
        SCOPED_TRACE(page.what);
        EXPECT_EQ(document.showable(page.html) != WebDocument::UnshownPageNotice, page.shown);
    }
}

} // namespace
} // namespace brv::test
