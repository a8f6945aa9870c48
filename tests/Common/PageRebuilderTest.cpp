// Pages and style from the service rebuilt of what the text layout shows at a bounded cost.
#include "PageRebuilder.h"

#include "StyleRebuilder.h"

#include <QList>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

// The rebuilder puts this character inside long runs of text that have no spaces, as the cases
// below show.
const QString kBreak(QChar(0x200B));

TEST(PageRebuilderTest, KeepsWhatTheLayoutShowsAndLeavesOutTheRest) {
    // Each pair is a page as given and as rebuilt. Open tags are closed, and a table gains its
    // tbody. Scripts, event attributes and unknown elements go. Numbers past their bounds are
    // clamped: table width 200% becomes 100%, border 99 becomes 20, cellpadding 500 becomes 50 and
    // colspan 99999 becomes 1000. Style values are clamped too: font-size 400px becomes 72px.
    // Selectors with child, pseudo-class, attribute or three-part forms go, as do @media and
    // @import.
    const QList<std::pair<QString, QString>> cases{
        {"<p>a &amp; b &lt;c&gt;</p>", "<p>a &amp; b &lt;c&gt;</p>"},
        {"<b>open<i>still", "<b>open<i>still</i></b>"},
        {"<html><head><title>T</title><script>go()</script><link rel=stylesheet href=x.css></head>"
         "<body onload=x()><p onclick=\"y()\" class=\"a b\" id=i>x</p></body></html>",
         "<p class=\"a b\" id=\"i\">x</p>"},
        {"<section><q0>in <blink>it</blink></q0></section><svg><text>no</text></svg>", "<div>in it</div>"},
        {"<img src=\"http://h/a.png\" width=99999 height=\"50%\" onerror=x>",
         "<img src=\"http://h/a.png\" width=\"2000\" height=\"50%\">"},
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
    // In the run cases, 70 letters break after every 32, leaving 32, 32 and 6. Twelve "ab" joined
    // by non-breaking spaces make one run of 36, which breaks after its 32nd character: ten copies
    // and one "ab". The 32 x's followed by a mark get no break, because the mark stays with its
    // letter.
    for (const auto& [page, rebuilt] : cases) {
        SCOPED_TRACE(page.left(200).toStdString());
        // Rebuild gives nothing for a page it refuses; value_or turns that into text that can be
        // compared.
        EXPECT_EQ(PageRebuilder::Rebuild(page, StyleRebuilder::MaxRules).value_or("(nothing)"), rebuilt);
    }
}

// Each bound is checked at its limit and one past it. A page of exactly MaxLength characters, or
// of MaxTagMarks tags, is rebuilt; one more is refused.
TEST(PageRebuilderTest, PagesTooLongOrWithTooManyTagsAreNotRead) {
    EXPECT_TRUE(PageRebuilder::Rebuild(QString("x").repeated(PageRebuilder::MaxLength), 0));
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("x").repeated(PageRebuilder::MaxLength + 1), 0));
    EXPECT_TRUE(PageRebuilder::Rebuild(QString("<b>").repeated(PageRebuilder::MaxTagMarks), 0));
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("<b>").repeated(PageRebuilder::MaxTagMarks + 1), 0));
    // Characters that grow when written again.
    EXPECT_FALSE(PageRebuilder::Rebuild(QString("&").repeated(PageRebuilder::MaxLength), 0));
}

// The rules of the service's style sheet and of the page's style elements count together.
TEST(PageRebuilderTest, StyleRulesAreCountedAcrossStyleSheets) {
    // 300 rules of two selectors each, 600 selectors in all.
    QString css;
    for (int i = 0; i < 300; ++i)
        css += QStringLiteral(".c%1, .d%1 { color: red }\n").arg(i);
    int rules = StyleRebuilder::MaxRules;
    // StyleSheet spends rules as it keeps selectors. It ends with the budget at 0 and MaxRules / 2
    // rules kept, each costing two.
    const QString sheet = StyleRebuilder::StyleSheet(css, rules);
    EXPECT_EQ(rules, 0);
    EXPECT_EQ(sheet.count(".c"), StyleRebuilder::MaxRules / 2);
    // No budget is left for the page's own style element, so it goes entirely and only the text
    // stays.
    EXPECT_EQ(PageRebuilder::Rebuild("<style>" + css + "</style>x", rules), "x");
    // With three left, the first rule takes two and the second is cut to its first selector.
    rules = 3;
    EXPECT_EQ(PageRebuilder::Rebuild("<style>" + css + "</style>x", rules),
              "<style>\n.c0, .d0 { color: red; }\n.c1 { color: red; }\n</style>x");
}

} // namespace
} // namespace brv::test
