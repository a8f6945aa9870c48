#pragma once

#include <QList>
#include <QString>

namespace brv::test {

// A page of a kind the service could send that makes the text layout, or the matching of style rules, work
// far longer than the page is long; `styleSheet` goes with it as the service's style sheet.
struct HostilePage {
    const char* kind;
    QString html;
    QString styleSheet;
};

inline QString numbered(const QString& pattern, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += pattern.arg(i);
    return text;
}

// The text inside so many layout tables, one within the other, each as wide as the page.
inline QString inTables(int tables, const QString& inside) {
    return QString("<table width=100%><tr><td>").repeated(tables) + inside +
           QString("</td></tr></table>").repeated(tables);
}

// Letters of sixteen scripts, one each.
inline QString sixteenScripts() {
    QString letters;
    for (const char16_t letter :
         {u'a', u'\u0416', u'\u03b1', u'\u05e9', u'\u0639', u'\u0915', u'\u0995', u'\u0e01', u'\u10d0',
          u'\u0531', u'\u1100', u'\u3042', u'\u4e2d', u'\u1401', u'\u1200', u'\u0c95'})
        letters += QChar(letter);
    return letters;
}

// Each font name is new to the machine, and the layout looks for it again for every script it meets.
inline QString fontNames(int count, const QString& letters) {
    QString page;
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("<font face=\"f%1\">%2</font>").arg(i).arg(letters.mid(i % letters.size(), 3));
    return page;
}

// The pages by kind; the text "||CHANNELTITLE||" stands in each, for a template's sake.
inline QList<HostilePage> HostilePages() {
    const QString title = QStringLiteral("||CHANNELTITLE||");
    return {
        {"lengths past the layout's range",
         "<p style=\"margin-top:20000000px\">" + title + "</p><p style=\"margin-top:20000000px\">b</p>",
         {}},
        {"a style rule over deep nesting",
         "<style>q0 b{color:red}</style>" + QString("<b>").repeated(1400) + title +
             QString("</b>").repeated(1400),
         {}},
        {"long words at large sizes",
         "<p style=\"font-size:400px\">" + title + QString("a").repeated(40000),
         {}},
        {"words joined by no-break spaces at large sizes",
         "<p style=\"font-size:400px\">" + title + QString("ab&nbsp;").repeated(13000),
         {}},
        {"a letter under many marks",
         "<p style=\"font-size:72px\">" + title + "a" + QString(QChar(0x0301)).repeated(100000),
         {}},
        {"line heights over many lines",
         "<p style=\"line-height:100000px\">" + title + QString(" word").repeated(20000),
         {}},
        {"huge font sizes",
         "<p><font style=\"font-size:99999pt\">" + title + QString(" word").repeated(5000) + "</font>",
         {}},
        {"huge letter and word spacing",
         "<p style=\"letter-spacing:100000px; word-spacing:100000px\">" + title +
             QString(" ab").repeated(5000),
         {}},
        {"huge table widths and cell padding",
         "<table width=99999999 border=99999 cellpadding=99999999 cellspacing=9999999><tr><td "
         "width=\"99999999\">" +
             title + "</td>" + QString("<td style=\"padding:9999999px\">c</td>").repeated(40) +
             "</tr></table>",
         {}},
        {"huge picture sizes",
         "<p>" + title +
             QString("<img src=\"http://127.0.0.1:9/a.png\" width=99999999 height=99999999>").repeated(90),
         {}},
        {"huge text indents",
         "<p style=\"text-indent:-99999999px\">" + title + "</p>" +
             QString("<p style=\"text-indent:99999999px\">x y z</p>").repeated(1000),
         {}},
        {"many tiny nested lists", QString("<ul><li>").repeated(1400) + title, {}},
        {"margins nested deep",
         QString("<div style=\"margin-left:2000px;padding-left:2000px\">").repeated(1400) + title,
         {}},
        {"many style rules",
         "<style>" + numbered(".c%1 { color: red; font-size: 20px }\n", 2000) + "</style>" +
             numbered("<span class=\"c%1\">x</span>", 800).replace("x", title),
         {}},
        {"descendant rules over deep nesting",
         "<style>" + numbered("b b.c%1, i b b b, * b { color: red }\n", 200) + "</style>" +
             QString("<b><i>").repeated(700) + title,
         {}},
        {"a service style sheet of many rules over deep nesting", QString("<b>").repeated(1400) + title,
         numbered("b .c%1 b, q%1 b, b { color: red; margin: 99999999px }\n", 3000)},
        {"1,490 font names over sixteen scripts", title + fontNames(1490, sixteenScripts()), {}},
        {"300 font names over Devanagari letters", title + fontNames(300, QString(QChar(0x0915))), {}},
        {"1,000 bold elements left open around 1,000 paragraphs",
         title + numbered("<b id=\"b%1\">", 1000) + QString("<p>x").repeated(1000),
         {}},
    };
}

} // namespace brv::test
