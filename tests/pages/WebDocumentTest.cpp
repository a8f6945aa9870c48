// The document of the service's HTML: pictures come only as the page's pictures give them, and the
// program's own picture goes by an address the program got for it, behind which there is no file.
#include "pages/WebDocument.h"

#include "IndexFixture.h"
#include "TestEnvironment.h"
#include "pages/PagePictures.h"
#include "pages/PageRebuilder.h"
#include "pages/PageTrialChild.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

QImage shown(WebDocument& document, const QUrl& name) {
    const QVariant picture = document.resource(QTextDocument::ImageResource, name);
    return picture.typeId() == QMetaType::QPixmap ? picture.value<QPixmap>().toImage()
                                                  : picture.value<QImage>();
}

// What the document gives for a name that loads nothing: one invisible pixel.
bool isNothing(const QImage& image) {
    return image.size() == QSize(1, 1) && qAlpha(image.pixel(0, 0)) == 0;
}

TEST(WebDocumentTest, TheProgramsOwnPictureGoesByAnAddressMadeForItAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("quay.png");
    TestEnvironment::writeFile(file, Picture(6, 4, "PNG"));
    PageTrialChild helper;
    PagePictures pictures(nullptr, helper);
    WebDocument document;
    document.setPictures(&pictures);
    const QUrl first = pictures.setOwnPicture(QImage(file));
    pictures.show({{first.toString(), QSize(6, 4), true}});
    EXPECT_EQ(shown(document, first).size(), QSize(6, 4));
    EXPECT_FALSE(first.isLocalFile());
    EXPECT_FALSE(first.toString().contains("quay")) << first.toString().toStdString();
    // The file behind the picture, however a page names it, stays out of reach.
    for (const QUrl& name : {QUrl::fromLocalFile(file), QUrl(file), QUrl(first.toString() + "/../quay.png"),
                             QUrl(first.toString() + file)})
        EXPECT_TRUE(isNothing(shown(document, name))) << name.toString().toStdString();

    // A new picture takes the place of the one before, under a new address, kept at the size of its place or
    // at its own where that is smaller.
    QImage other(20, 50, QImage::Format_RGB32);
    other.fill(Qt::blue);
    const QUrl second = pictures.setOwnPicture(other);
    EXPECT_NE(second, first);
    EXPECT_EQ(pictures.sizes().value(second.toString()), QSize(20, 50));
    pictures.show({{second.toString(), QSize(40, 10), true}});
    EXPECT_EQ(shown(document, second).size(), QSize(20, 10));
    EXPECT_TRUE(isNothing(shown(document, first)));
    EXPECT_TRUE(pictures.setOwnPicture(QImage()).isEmpty());
    EXPECT_TRUE(isNothing(shown(document, second)));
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
    WebDocument document;
    document.setServiceStyleSheet("td { padding: 4px; }\np.note { font-size: 9pt; color: #336699 }");
    const QString shown = document.showable(kOrdinaryPage, {{"http://127.0.0.1/logo.png", QSize(120, 40)}})
                              .value_or(PageRebuilder::Page{})
                              .html;
    EXPECT_EQ(plainText(shown), plainText(kOrdinaryPage));
    for (const char* part :
         {"<img src=\"http://127.0.0.1/logo.png\" alt=\"Brisvane\" width=\"120\" height=\"40\">",
          "<a href=\"#\" id=\"changetoken\">", "<font face=\"Arial\" size=\"4\"><b>Trip</b>",
          "<td colspan=\"2\">", "<table width=\"600\" border=\"0\" cellpadding=\"0\">"})
        EXPECT_TRUE(shown.contains(part)) << part << "\n" << shown.toStdString();
    EXPECT_EQ(shown.count("<table"), 3);
    EXPECT_EQ(document.defaultStyleSheet(),
              "td { padding: 4px; }\np.note { font-size: 12px; color: #336699; }\n");
}

// Pages too long, or with too many tags, for even the parser to read at a small cost, and pages that rebuilt
// could not be read or laid out at all, give way to a notice. Nesting is flattened, not refused; a table's
// grid counts its own rows and widest row; what the layout costs is left to the page's trial.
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
        {"a price list of 80 rows of 8 cells",
         "<table>" + repeated("<tr>" + repeated("<td>Ticket 12.50</td>", 8) + "</tr>", 80) + "</table>",
         true},
        {"a table of 400 rows of one cell beside another of 60 rows of 40 cells",
         "<table>" + repeated("<tr><td>row</td></tr>", 400) + "</table><table>" +
             repeated("<tr>" + repeated("<td>c</td>", 40) + "</tr>", 60) + "</table>",
         true},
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
        {"9,000 tags in a comment", "<!--" + repeated("<b>", 9000) + "-->", false},
        {"three cells spanning 1,000 columns",
         "<table><tr>" + repeated("<td colspan=20480>x</td>", 3) + "</tr></table>", true},
        {"cells spanning 1,000 columns in 20 rows",
         "<table>" + repeated("<tr><td colspan=20480>x</td></tr>", 60) + "</table>", false},
        {"rows of cells four tables deep",
         repeated("<table><tr><td>", 4) + "<table>" +
             repeated("<tr><td>cell one</td><td>cell two</td></tr>", 200) + "</table>" +
             repeated("</td></tr></table>", 4),
         true},

        {"four layout tables around 200 short paragraphs",
         repeated("<table width=100%><tr><td>", 4) +
             repeated("<p>A short paragraph of the page, as the service writes one in its invitations.</p>",
                      200) +
             repeated("</td></tr></table>", 4),
         true},
        {"a page of 128 KiB", repeated("x", PageRebuilder::MaxLength), true},
        {"a page longer than 128 KiB", repeated("x", PageRebuilder::MaxLength + 1), false},
    };
    WebDocument document;
    for (const Case& page : cases) {
        SCOPED_TRACE(page.what);
        EXPECT_EQ(document.showable(page.html).has_value(), page.shown);
    }
}

} // namespace
} // namespace brv::test
