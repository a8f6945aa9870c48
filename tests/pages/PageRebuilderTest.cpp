// Pages and style from the service rebuilt of what the text layout shows at a bounded cost.
#include "pages/PageRebuilder.h"

#include "pages/StyleRebuilder.h"

#include <QList>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

// A zero-width space, which the rebuilder puts into long unbroken runs; the tests remove it to
// recover the input, or split on it to measure the pieces between breaks.
const QString kBreak(QChar(0x200B));

// The page rebuilt, or a word that no page becomes.
QString rebuild(const QString& page, int rules, const PageRebuilder::PictureSizes& known = {}) {
    // An empty optional means the page was refused as a whole. The word stands in for it so each
    // case compares two strings, and a refusal can never equal a rebuilt page. The rule count is
    // passed as a copy, so the caller's count stays as it was.
    const std::optional<PageRebuilder::Page> rebuilt = PageRebuilder::Rebuild(page, rules, known);
    return rebuilt ? rebuilt->html : QStringLiteral("(nothing)");
}

TEST(PageRebuilderTest, KeepsWhatTheLayoutShowsAndLeavesOutTheRest) {
    // In the long-run cases a break follows every 32 code units of unbroken text. Twelve "ab" plus
    // no-break space make 36 units with no breakable space, so the break falls after 32 of them
    // and the last 4 form the second piece. In the emoji case, "a" and 20 pictures of two units
    // each make 41 units. A break at 32 would part a surrogate pair, so it falls at 33, after "a"
    // and 16 pictures.
    const QList<std::pair<QString, QString>> cases{
        {"<p>a &amp; b &lt;c&gt;</p>", "<p>a &amp; b &lt;c&gt;</p>"},
        {"<b>open<i>still", "<b>open<i>still</i></b>"},
        {"<html><head><title>T</title><script>go()</script><link rel=stylesheet href=x.css></head>"
         "<body onload=x()><p onclick=\"y()\" class=\"a b\" id=i>x</p></body></html>",
         "<p class=\"a b\" id=\"i\">x</p>"},
        {"<section><q0>in <blink>it</blink></q0></section><svg><text>no</text></svg>", "<div>in it</div>"},
        {"<img src=\"http://h/a.png\" width=99999 height=\"50%\" onerror=x>",
         "<img src=\"http://h/a.png\" width=\"2000\" height=\"0\">"},
        {"<table width=200% border=99 cellpadding=500 cellspacing=-3><tr><td colspan=99999 nowrap>c",
         "<table width=\"100%\" border=\"20\" cellpadding=\"50\"><tbody><tr><td colspan=\"1000\" nowrap>c"
         "</td></tr></tbody></table>"},
        {"<font size=9 color=\"red\" face=\"Arial, 'Sans'\">f</font><font size=+2>g</font>",
         "<font color=\"red\" face=\"Arial, 'Sans'\">f</font><font size=\"+2\">g</font>"},
        {"<p style=\"margin-top:20000000px; font-size:400px; line-height:100000%; color:red; "
         "background:url(http://h/x.png); position:absolute; text-indent:-5em\">x</p>",
         "<p style=\"margin-top: 200px; font-size: 72px; line-height: 400%; color: red; text-indent: -80px\">"
         "x</p>"},
        {"<p>" + QString("a").repeated(70) + " " + QString("b").repeated(10) + "</p>",
         "<p>" + QString("a").repeated(32) + kBreak + QString("a").repeated(32) + kBreak +
             QString("a").repeated(6) + " " + QString("b").repeated(10) + "</p>"},
        {"<p>" + QString("ab&nbsp;").repeated(12) + "</p>",
         "<p>" + QString("ab\u00A0").repeated(10) + "ab" + kBreak + "\u00A0ab\u00A0</p>"},
        // A break never splits a character, nor parts a letter from its marks; marks past real writing's go.
        {"<p>a" + QString::fromUcs4(U"\U0001F600").repeated(20) + "</p>",
         "<p>a" + QString::fromUcs4(U"\U0001F600").repeated(16) + kBreak +
             QString::fromUcs4(U"\U0001F600").repeated(4) + "</p>"},
        {"<p>" + QString("x").repeated(32) + QChar(0x0301) + "</p>",
         "<p>" + QString("x").repeated(32) + QChar(0x0301) + "</p>"},
        {"<p>a" + QString(QChar(0x0301)).repeated(1000) + "b</p>",
         "<p>a" + QString(QChar(0x0301)).repeated(PageRebuilder::MaxMarks) + "b</p>"},
        {QString("<div>").repeated(40) + "x", QString("<div>").repeated(PageRebuilder::MaxDepth) + "x" +
                                                  QString("</div>").repeated(PageRebuilder::MaxDepth)},
        {QString("<ul><li>").repeated(10) + "x",
         QString("<ul><li>").repeated(PageRebuilder::MaxListDepth) + "<li><li>x" +
             QString("</li>").repeated(2) + QString("</li></ul>").repeated(PageRebuilder::MaxListDepth)},
        {QString("<table><tr><td>").repeated(10) + "x",
         QString("<table><tbody><tr><td>").repeated(PageRebuilder::MaxTableDepth) + "x" +
             QString("</td></tr></tbody></table>").repeated(PageRebuilder::MaxTableDepth)},
        {"<style>p { color: red } div p, p.x, #y { margin: 9999px } a > b, a:hover, [x], a b c {color:blue}"
         "@media screen { p { color: green } } @import url(x.css); i { font: bold 90px/2 Arial }</style><p>z",
         "<style>\np { color: red; }\ndiv p, p.x, #y { margin: 200px; }\ni { font: bold 72px/2 Arial; }\n"
         "</style><p>z</p>"},
    };
    // Every case passes the full rule allowance, so the style case is trimmed only by its values
    // and selectors, never by running out of rules.
    for (const auto& [page, rebuilt] : cases) {
        // Inputs such as forty nested divs are long, so the trace shows only their first 200
        // characters.
        SCOPED_TRACE(page.left(200).toStdString());
        EXPECT_EQ(rebuild(page, StyleRebuilder::MaxRules), rebuilt);
    }
}

// Takes off the "<p>" (3 units) and "</p>" (4 units) wrapping, so the precondition is that the
// rebuilt page is exactly one paragraph.
QString withoutParagraph(const QString& rebuilt) {
    return rebuilt.mid(3, rebuilt.size() - 7);
}

// A long run of one character as a reader sees it, after a few letters that shift where the run reaches
// the length that wants a break: wherever that falls, breaks go only between whole characters.
TEST(PageRebuilderTest, LongRunsBreakOnlyBetweenWholeCharacters) {
    // Each entry is one character as a reader sees it, but several UTF-16 units long. The flag is
    // 4 units and the Thai pair 2; the Hangul syllable and the accented letter are 3 each; the
    // joined family is 8.
    const QList<std::pair<const char*, QString>> characters{
        {"a Thai consonant with SARA AM", QString::fromUcs4(U"\u0E01\u0E33")},
        {"a flag of two regional indicators", QString::fromUcs4(U"\U0001F1EF\U0001F1F5")},
        {"a Hangul syllable of conjoining jamo", QString::fromUcs4(U"\u1100\u1161\u11A8")},
        {"a letter with two combining marks", QString::fromUcs4(U"e\u0301\u0323")},
        {"a character beyond the first plane", QString::fromUcs4(U"\U0001F600")},
        {"a family joined of three pictures",
         QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467")},
    };
    for (const auto& [what, character] : characters) {
        // Shifting by 0 up to one less than the character's length moves the point where the run
        // reaches the break length through every unit inside the character.
        for (int shift = 0; shift < character.size(); ++shift) {
            SCOPED_TRACE(std::string(what) + ", shifted " + std::to_string(shift));
            const QString run = QString("x").repeated(shift) + character.repeated(100);
            // No style is involved, so no rules are granted.
            const QString rebuilt = withoutParagraph(rebuild("<p>" + run + "</p>", 0));
            // The breaks are only inserted: taking them out must give back the run exactly, with
            // nothing dropped or reordered.
            EXPECT_EQ(QString(rebuilt).remove(kBreak), run);
            const QStringList pieces = rebuilt.split(kBreak);
            ASSERT_GT(pieces.size(), 1);
            // The first piece is the shifted letters plus whole characters. For the flag shifted
            // by 3, its length minus 3 must be a multiple of 4.
            EXPECT_EQ((pieces.first().size() - shift) % character.size(), 0) << pieces.first().toStdString();
            for (const QString& piece : pieces.mid(1)) {
                EXPECT_TRUE(piece.startsWith(character)) << piece.toStdString();
                EXPECT_EQ(piece.size() % character.size(), 0) << piece.toStdString();
                // A break can land only after the character that crosses the limit, so a piece may
                // run past MaxUnbrokenRun by at most one character.
                EXPECT_LE(piece.size(), PageRebuilder::MaxUnbrokenRun + character.size());
            }
        }
    }
}

// A character runs on across the elements of a page; a run the layout cannot break still gets breaks
// where no writing would make one character of it.
TEST(PageRebuilderTest, CharactersAreFoundAcrossElementsAndWithoutEnd) {
    // Thirty-one letters and the consonant reach 32 units inside the bold element. SARA AM, which
    // comes after the element closes, still belongs to that character, so no break is put between
    // them and the page comes back unchanged.
    const QString consonant(QChar(0x0E01));
    const QString saraAm(QChar(0x0E33));
    EXPECT_EQ(rebuild("<b>" + QString("a").repeated(31) + consonant + "</b>" + saraAm, 0),
              "<b>" + QString("a").repeated(31) + consonant + "</b>" + saraAm);

    // Under Unicode's grapheme rules each of these whole runs is a single character: leading jamo
    // join to one another, and joiners join pictures. Breaking only between characters would leave
    // them unbroken, so these cases check the bound that applies without an end.
    const QList<std::pair<const char*, QString>> endless{
        {"a thousand leading jamo", QString(QChar(0x1100)).repeated(1000)},
        {"five hundred pictures joined",
         QString::fromUcs4(U"\U0001F468\u200D").repeated(500) + QString::fromUcs4(U"\U0001F468")},
    };
    for (const auto& [what, run] : endless) {
        SCOPED_TRACE(what);
        const QString rebuilt = withoutParagraph(rebuild("<p>" + run + "</p>", 0));
        EXPECT_EQ(QString(rebuilt).remove(kBreak), run);
        for (const QString& piece : rebuilt.split(kBreak)) {
            // A code point and what joins it to the next at most past the longest character.
            EXPECT_LE(piece.size(), PageRebuilder::MaxUnbrokenRun + PageRebuilder::MaxCharacterLength + 3);
            // Besides the length bound, a break never parts a surrogate pair and never leaves a
            // joiner at the start of a piece.
            EXPECT_FALSE(piece.front().isLowSurrogate() || piece.front() == QChar(0x200D));
        }
    }
}

// Fonts are named in the page's own script; a name that could end its quotes or its declaration, hold an
// escape or an address, or a control character, is left out.
TEST(PageRebuilderTest, FontNamesInAnyScriptAreKept) {
    // Names in Chinese, Japanese full-width forms, Korean and an ideographic space are kept as
    // written. The name is dropped when it would close its quotes, holds a semicolon, backslash
    // escape, url( or control character, or has unbalanced quotes. In style attributes only that
    // declaration goes; a colour such as "color: red" beside it stays. In a style element, a rule
    // whose quote never closes is dropped, and the next line's rule survives.
    const QList<std::pair<QString, QString>> cases{
        {"<font face=\"微软雅黑\">f</font>", "<font face=\"微软雅黑\">f</font>"},
        {"<font face=\"ＭＳ ゴシック\">f</font>", "<font face=\"ＭＳ ゴシック\">f</font>"},
        {"<font face=\"맑은 고딕, Malgun Gothic, sans-serif\">f</font>",
         "<font face=\"맑은 고딕, Malgun Gothic, sans-serif\">f</font>"},
        {"<font face=\"'ＭＳ　Ｐ明朝', Arial\">f</font>", "<font face=\"'ＭＳ　Ｐ明朝', Arial\">f</font>"},
        {"<font face='Arial\" onmouseover=\"x'>f</font>", "<font>f</font>"},
        {"<font face=\"Arial;color:red\">f</font>", "<font>f</font>"},
        {"<font face=\"A\\72 ial\">f</font>", "<font>f</font>"},
        {"<font face=\"url(http://h/f)\">f</font>", "<font>f</font>"},
        {"<font face=\"Ari&#1;al\">f</font>", "<font>f</font>"},
        {"<p style=\"font-family:微软雅黑\">p</p>", "<p style=\"font-family: 微软雅黑\">p</p>"},
        {"<p style=\"font-family: 'ＭＳ ゴシック', &quot;Noto Sans CJK JP&quot;, serif\">p</p>",
         "<p style=\"font-family: 'ＭＳ ゴシック', &quot;Noto Sans CJK JP&quot;, serif\">p</p>"},
        {"<p style=\"font: bold 12pt 宋体\">p</p>", "<p style=\"font: bold 16px 宋体\">p</p>"},
        {"<p style=\"font-family: &quot;Arial; color: red\">p</p>", "<p style=\"color: red\">p</p>"},
        {"<p style=\"font-family: 'Ari'al'\">p</p>", "<p>p</p>"},
        {"<p style=\"font-family: A\\72 ial\">p</p>", "<p>p</p>"},
        {"<p style=\"font-family: Ari&#7;al\">p</p>", "<p>p</p>"},
        {"<p style=\"font: 12px url(x)\">p</p>", "<p>p</p>"},
        {"<p style=\"color: 红\">p</p>", "<p>p</p>"},
        {"<style>p { font-family: 微软雅黑 } i { font-family: \"x }\n b { color: red }</style>x",
         "<style>\np { font-family: 微软雅黑; }\nb { color: red; }\n</style>x"},
    };
    for (const auto& [page, rebuilt] : cases) {
        SCOPED_TRACE(page.toStdString());
        EXPECT_EQ(rebuild(page, StyleRebuilder::MaxRules), rebuilt);
    }
}

// Qt's own HTML reader, standing for the view, turns a page into the text a reader would see, so
// original and rebuilt pages can be compared by what they show.
QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The parser drops the one line break that follows <pre>; so does the view, which reads the page again.
TEST(PageRebuilderTest, PreformattedTextKeepsTheBlankLinesItStartsWith) {
    // The rebuilder always writes one newline right after <pre>, which the view then drops.
    // "<pre>\n\nx" shows "\nx", so it is rebuilt unchanged. "<pre>x\n y" gains a leading newline
    // so that "x" is not eaten instead.
    const QList<std::pair<QString, QString>> cases{
        {"<pre>x\n y</pre>", "<pre>\nx\n y</pre>"},
        {"<pre>\nx</pre>", "<pre>\nx</pre>"},
        {"<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
        {"<pre>\n\n\nx</pre>", "<pre>\n\n\nx</pre>"},
    };
    for (const auto& [page, rebuilt] : cases) {
        SCOPED_TRACE(page.toStdString());
        EXPECT_EQ(rebuild(page, 0), rebuilt);
        // Comparing only the rebuilt markup would not prove the blank lines survive the view's
        // second reading; the plain text does.
        EXPECT_EQ(plainText(rebuilt), plainText(page));
    }
}

// Pictures come only from where the view fetches them: the web, over http or https, and the program's own
// picture. Anything else the layout would look for on this computer, so the picture goes with its address.
TEST(PageRebuilderTest, PicturesComeOnlyFromTheWeb) {
    // The program's own picture is its scheme, a colon and an identifier, and is expected to pass
    // like a web address.
    const QString own = PageRebuilder::OwnPictureScheme + ":0f8fad5b-d9cb-469f-a165-70867728950e";
    // Only absolute http and https addresses with a host, in any letter case, and the own scheme
    // are kept. Relative paths, local paths, file, data, ftp, qrc, resource paths, scheme-relative
    // addresses, "http:" without a host and an empty address are all dropped.
    const QList<std::pair<QString, bool>> cases{
        {"http://127.0.0.1/a.png", true},
        {"https://example.com/p/a.png?x=1", true},
        {"HTTP://EXAMPLE.COM/A.PNG", true},
        {own, true},
        {"a.png", false},
        {"pictures/a@2x.png", false},
        {"/etc/passwd", false},
        {"/tmp/a.png", false},
        {"file:///tmp/a.png", false},
        {"file:a.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"ftp://example.com/a.png", false},
        {"qrc:/a.png", false},
        {":/a.png", false},
        {"//example.com/a.png", false},
        {"http:a.png", false},
        {"", false},
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address.toStdString());
        const QString rebuilt = rebuild("<p>a<img src=\"" + address + "\" alt=\"p\" width=9>b</p>", 0);
        // A kept picture keeps its alt and width and is given height 0, since no sizes are known
        // here. A dropped one vanishes with its alt, leaving "ab".
        EXPECT_EQ(rebuilt, shown ? "<p>a<img src=\"" + address.toHtmlEscaped() +
                                       "\" alt=\"p\" width=\"9\" height=\"0\">b</p>"
                                 : QString("<p>ab</p>"));
    }
    // A picture with no address is dropped, and the rebuilt page is empty, not refused.
    EXPECT_EQ(rebuild("<img alt=p>", 0), "");
}

// Every picture gets a place of its own size in the page, from the element's width and height, or from the
// picture's own size once it is known, so the layout never waits for a picture.
TEST(PageRebuilderTest, EveryPictureHasAPlaceOfItsSize) {
    // An empty size means the picture was learned to have no size; it counts as known, unlike an
    // address missing from the list.
    const PageRebuilder::PictureSizes known{{"http://h/a.png", QSize(300, 150)},
                                            {"http://h/big.png", QSize(6000, 4000)},
                                            {"http://h/none.png", QSize()}};
    struct Case {
        const char* what;
        QString element;
        QSize place;
        bool sized;
    };
    // Traced: width 100 on a 300 by 150 picture gives height 100 × 150 / 300 = 50. A 6000 by 4000
    // picture limited to width 2000 gives height 1333, rounded down. The same address twice makes
    // one picture whose place takes the larger of each side, 90 by 10.
    const QList<Case> cases{
        {"both given", "<img src=\"http://h/new.png\" width=40 height=30>", QSize(40, 30), true},
        {"its own size", "<img src=\"http://h/a.png\">", QSize(300, 150), true},
        {"the width given", "<img src=\"http://h/a.png\" width=100>", QSize(100, 50), true},
        {"the height given", "<img src=\"http://h/a.png\" height=100>", QSize(200, 100), true},
        {"a percentage, which the layout cannot measure", "<img src=\"http://h/a.png\" width=\"50%\">",
         QSize(300, 150), true},
        {"larger than a picture shows", "<img src=\"http://h/big.png\">", QSize(2000, 1333), true},
        {"a size not yet known", "<img src=\"http://h/new.png\" width=40>", QSize(40, 0), false},
        {"no size to know", "<img src=\"http://h/none.png\" height=20>", QSize(0, 20), true},
        {"twice, at the larger place",
         "<img src=\"http://h/a.png\" width=10 height=10><img src=\"http://h/a.png\" width=90 height=5>",
         QSize(90, 10), true},
    };
    for (const Case& picture : cases) {
        SCOPED_TRACE(picture.what);
        const std::optional<PageRebuilder::Page> page = PageRebuilder::Rebuild(picture.element, 0, known);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->pictures.size(), 1);
        EXPECT_EQ(page->pictures[0].size, picture.place);
        EXPECT_EQ(page->pictures[0].sized, picture.sized);
        // Only with one element is the last width and height in the markup that of the place, so
        // only then is the markup checked.
        if (picture.element.count("<img") == 1) {
            EXPECT_TRUE(page->html.endsWith(QStringLiteral(" width=\"%1\" height=\"%2\">")
                                                .arg(picture.place.width())
                                                .arg(picture.place.height())))
                << page->html.toStdString();
        }
    }
}

// A picture the page gives no size in pixels, none at all or per cent, is placed at most as wide as the view,
// in its own shape; a size the page gives in pixels stands.
TEST(PageRebuilderTest, APictureWithoutASizeInPixelsIsAtMostAsWideAsTheView) {
    const PageRebuilder::PictureSizes known{{"http://h/photo.jpg", QSize(1600, 1200)},
                                            {"http://h/small.png", QSize(100, 50)},
                                            {"http://h/big.png", QSize(6000, 4000)},
                                            {"http://h/strip.png", QSize(4000, 1)}};
    // The view's width, handed to Rebuild as the widest a picture without a pixel size may be
    // placed.
    constexpr int kWidest = 600;
    struct Case {
        const char* what;
        QString element;
        QSize place;
    };
    // The 1600 by 1200 photo at width 600 gets height 1200 × 600 / 1600 = 450. The 4000 by 1 strip
    // would round to 0 and is kept one line high. A narrower picture is never enlarged to the
    // view, and pixel sizes stand even past it: width 800 gives height 600.
    const QList<Case> cases{
        {"no size", "<img src=\"http://h/photo.jpg\">", QSize(600, 450)},
        {"the width in per cent", "<img src=\"http://h/photo.jpg\" width=\"100%\">", QSize(600, 450)},
        {"both in per cent", "<img src=\"http://h/photo.jpg\" width=\"50%\" height=\"50%\">",
         QSize(600, 450)},
        {"larger than a picture shows", "<img src=\"http://h/big.png\">", QSize(600, 400)},
        {"a strip keeps a line", "<img src=\"http://h/strip.png\">", QSize(600, 1)},
        {"narrower than the view", "<img src=\"http://h/small.png\" width=\"100%\">", QSize(100, 50)},
        {"the width in pixels", "<img src=\"http://h/photo.jpg\" width=800>", QSize(800, 600)},
        {"the height in pixels", "<img src=\"http://h/photo.jpg\" height=600>", QSize(800, 600)},
        {"both in pixels", "<img src=\"http://h/photo.jpg\" width=900 height=700>", QSize(900, 700)},
    };
    for (const Case& picture : cases) {
        SCOPED_TRACE(picture.what);
        const std::optional<PageRebuilder::Page> page =
            PageRebuilder::Rebuild(picture.element, 0, known, kWidest);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->pictures.size(), 1);
        EXPECT_EQ(page->pictures[0].size, picture.place);
        EXPECT_TRUE(page->pictures[0].sized);
        EXPECT_TRUE(page->html.endsWith(QStringLiteral(" width=\"%1\" height=\"%2\">")
                                            .arg(picture.place.width())
                                            .arg(picture.place.height())))
            << page->html.toStdString();
    }
}

TEST(PageRebuilderTest, PagesTooLongOrWithTooManyTagsAreNotRead) {
    // Each limit is checked at its bound and one past it: exactly MaxLength characters or
    // MaxTagMarks tags is read, one more refuses the page.
    EXPECT_TRUE(PageRebuilder::Rebuild(QString("x").repeated(PageRebuilder::MaxLength), 0));
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("x").repeated(PageRebuilder::MaxLength + 1), 0));
    EXPECT_TRUE(PageRebuilder::Rebuild(QString("<div>").repeated(PageRebuilder::MaxTagMarks), 0));
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("<div>").repeated(PageRebuilder::MaxTagMarks + 1), 0));
    // Characters that grow when written again.
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("&").repeated(PageRebuilder::MaxLength), 0));
}

// The rules of the service's style sheet and of the page's style elements count together.
TEST(PageRebuilderTest, StyleRulesAreCountedAcrossStyleSheets) {
    QString css;
    // Each of the 300 rules names two selectors.
    for (int i = 0; i < 300; ++i)
        css += QStringLiteral(".c%1, .d%1 { color: red }\n").arg(i);
    int rules = StyleRebuilder::MaxRules;
    // StyleSheet spends the shared count through its reference, one per selector. The MaxRules
    // selectors fill MaxRules / 2 lines, and the count is left at 0.
    const QString sheet = StyleRebuilder::StyleSheet(css, rules);
    EXPECT_EQ(rules, 0);
    EXPECT_EQ(sheet.count(".c"), StyleRebuilder::MaxRules / 2);
    // With nothing left, the page's style element is dropped whole and only its text remains.
    EXPECT_EQ(rebuild("<style>" + css + "</style>x", rules), "x");
    rules = 3;
    // Three selectors left: ".c0, .d0" takes two and ".c1" the last, so ".d1" and the later rules
    // are cut, even mid-rule.
    EXPECT_EQ(rebuild("<style>" + css + "</style>x", rules),
              "<style>\n.c0, .d0 { color: red; }\n.c1 { color: red; }\n</style>x");
}

} // namespace
} // namespace brv::test
