// The document of the service's HTML: pictures come from the web alone, and the program's own picture goes
// by an address the program got for it, behind which there is no file.
#include "WebDocument.h"

#include "HtmlBudget.h"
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

// The text layout takes seconds over pages nested a few hundred bytes deep and crashes on deeper ones;
// such pages, and pages that are simply too large, give way to a notice. Every other page goes to the view
// exactly as it came.
TEST(WebDocumentTest, APageIsShownAsItIsOnlyWhenTheLayoutCanAffordIt) {
    struct Case {
        const char* what;
        QString html;
        bool shown;
    };
    const QList<Case> cases{
        {"an ordinary invitation", kOrdinaryPage, true},
        {"tables ten deep", nestedTables(10), true},
        {"tables twenty deep", nestedTables(20), false},
        {"tables 5,000 deep, a crash", nestedTables(5000), false},
        {"tables left open", repeated("<table><tr><td>", 20) + "x", false},
        {"divisions a thousand deep", repeated("<div>", 1000) + "x" + repeated("</div>", 1000), true},
        {"divisions 100,000 deep", repeated("<div>", 100000) + "x" + repeated("</div>", 100000), false},
        {"paragraphs, cells and items left open",
         "<table><tr><td>a<td>b<tr><td>c</table><ul>" + repeated("<li>item", 200) + "</ul>" +
             repeated("<p>paragraph", 1000),
         true},
        {"line breaks and a hundred pictures",
         "<p>" + repeated("word<br>", 500) + repeated("<img src=\"http://127.0.0.1/a.png\">", 100), true},
        {"a picture too many", "<p>" + repeated("<IMG src=\"http://127.0.0.1/a.png\">", 101), false},
        {"pictures in disguise", "<p>" + repeated("< \"img\">", 101), false},
        {"a script that compares with <", "<script>if (a < b && c<d) go();</script><p>x</p>", true},
        {"CDATA with a <", "<![CDATA[ a < b ]]><p>x</p>", true},
        // The layout ends a declaration at its first ">" and reads what follows as tags.
        {"tables after a declaration's first >", "<![CDATA[ a > b " + nestedTables(20) + " ]]>", false},
        {"tables inside an attribute", "<p title=\"" + nestedTables(20) + "\">x</p>", true},
        {"an attribute with > in quotes", "<p title=\"a > b\" class='c>d'><b>x</b></p>", true},
        // A table that closes after the last cell of the one around it leaves what follows inside it.
        {"tables reopened inside the last one", repeated("<td><tbody><p>", 20) + "x", false},
        {"5,000 tags in a comment", "<!--" + repeated("<table><tr><td>", 5000) + "-->", true},
        {"a cell spanning 20,480 columns", "<table><tr><td colspan=20480>x</td></tr></table>", true},
        {"three such cells", "<table><tr>" + repeated("<td colspan=20480>x</td>", 3) + "</tr></table>",
         false},
        // The reader counts the element after a nameless tag once more in its table.
        {"nameless tags that repeat a wide cell", "<table><tr>" + repeated("< >", 40) + "<td colspan=2000>x",
         false},
        {"spans written with entities", repeated("<table><tr><td colspan=\"&#50;0\">x", 3), false},
        {"1,400 rows by 1,500 cells", "<table>" + repeated("<tr>", 1400) + repeated("<td>", 1500), false},
        {"rows of cells four tables deep",
         repeated("<table><tr><td>", 4) + "<table>" +
             repeated("<tr><td>cell one</td><td>cell two</td></tr>", 200) + "</table>" +
             repeated("</td></tr></table>", 4),
         false},
        {"a page of 128 KiB", repeated("x", HtmlBudget::MaxLength), true},
        {"16 MiB of flat paragraphs",
         repeated("<p>Some ordinary text, with <b>bold</b>.</p>\n", 16 * 1024 * 1024 / 48), false},
    };
    WebDocument document({});
    for (const Case& page : cases) {
        SCOPED_TRACE(page.what);
        const QString shown = document.showable(page.html);
        EXPECT_EQ(shown == page.html, page.shown);
        if (!page.shown) {
            EXPECT_EQ(shown, WebDocument::UnshownPageNotice);
        }
    }
}

} // namespace
} // namespace brv::test
