// What a page's layout is counted at: the same for the same page however often and wherever it is laid out,
// more for what the layout goes over more than once, and for each search of the machine's fonts for letters
// the page's fonts lack.
#include "pages/LayoutCounts.h"

#include "HostilePages.h"
#include "LanguagePages.h"
#include "pages/FontLookups.h"
#include "pages/PageTrialServer.h"

#include <QAbstractTextDocumentLayout>
#include <QRawFont>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

LayoutCounts countsOf(const QString& html, int width = 600) {
    QTextDocument document;
    document.setHtml(html);
    FontLookups fonts(document);
    while (fonts.next()) {
    }
    document.setTextWidth(width);
    document.documentLayout()->documentSize();
    return LayoutCounts::Of(document, html, fonts);
}

const QString kParagraphs = numbered("<p>Paragraph %1 of the page, as the service writes one.</p>", 200);

TEST(LayoutCountsTest, TheSamePageCountsTheSameEveryTime) {
    const LayoutCounts first = countsOf(kParagraphs);
    for (int i = 0; i < 3; ++i) {
        const LayoutCounts again = countsOf(kParagraphs);
        EXPECT_EQ(again.Work(), first.Work());
        EXPECT_EQ(again.lines, first.lines);
    }
    EXPECT_GT(first.Work(), countsOf("<p>Paragraph 1</p>").Work());
    EXPECT_GT(countsOf(kParagraphs, 200).lines, first.lines) << "a narrower page has more lines";
}

// A table is laid out once to size its columns and once to place them: what it holds counts twice for each
// table around it.
TEST(LayoutCountsTest, WhatTablesHoldCountsTwiceForEachTableAroundIt) {
    const LayoutCounts flat = countsOf(kParagraphs);
    for (const int tables : {1, 2, 4}) {
        SCOPED_TRACE(tables);
        const LayoutCounts nested = countsOf(inTables(tables, kParagraphs));
        EXPECT_GE(nested.characters, (1 << tables) * flat.characters);
        EXPECT_LT(nested.characters, (1 << tables) * flat.characters + 100);
        EXPECT_GE(nested.Work(), (1 << tables) * flat.Work() / 2);
    }
}

TEST(LayoutCountsTest, EachFontBesideTheDocumentsOwnCounts) {
    const QString spans = numbered("<span style=\"font-family: 'Face %1'\">word </span>", 40);
    EXPECT_EQ(countsOf(spans).newFonts, 40);
    EXPECT_EQ(countsOf("<p>plain <b>bold</b> <i>italic</i></p>").newFonts, 2);
    EXPECT_EQ(countsOf("<p>plain</p>").newFonts, 0);
}

// Letters of a script the page's font has no letters for send the layout through the machine's fonts, once
// for each font and script, however often they stand in the page; letters the font has cost no search.
TEST(LayoutCountsTest, EachFontAndScriptItsFontLacksCountsOneSearch) {
    ASSERT_FALSE(QRawFont::fromFont(QFont()).supportsCharacter(U'\u0915'))
        << "the machine's own font has Devanagari letters";
    const QString hindi = QString::fromUtf8("नमस्ते दोस्तों");
    const QList<std::tuple<const char*, QString, qint64>> pages{
        {"Latin, Cyrillic and Greek", "<p>Hello Привет Γειά</p><p><b>Hello Привет Γειά</b></p>", 0},
        {"one run", "<p>" + hindi + "</p>", 1},
        {"one font, many runs", numbered("<p>%1 " + hindi + "</p>", 50), 1},
        {"plain, bold and a heading", "<h2>" + hindi + "</h2><p>" + hindi + " <b>" + hindi + "</b></p>", 3},
        {"the Hindi invitation", HindiInvitation(), 4},
    };
    for (const auto& [what, html, searches] : pages) {
        SCOPED_TRACE(what);
        const LayoutCounts counts = countsOf(html);
        EXPECT_EQ(counts.fontSearches, searches);
        EXPECT_EQ(counts.SearchWork().count() > 0, searches > 0);
    }
}

// Pages in many languages, with or without fonts for their scripts, count the same on every run, and far
// below what the window may spend on their fonts.
TEST(LayoutCountsTest, PagesInManyScriptsCountTheSameEveryTimeAndFarBelowTheLine) {
    for (const QString& page : {HindiInvitation(), Welcome(5), Welcome(10), Welcome(12)}) {
        const LayoutCounts first = countsOf(page);
        for (int i = 0; i < 2; ++i) {
            const LayoutCounts again = countsOf(page);
            EXPECT_EQ(again.fontSearches, first.fontSearches);
            EXPECT_EQ(again.SearchWork(), first.SearchWork());
            EXPECT_EQ(again.Work(), first.Work());
        }
        EXPECT_LE(first.SearchWork() * 2, PageExchange::kWindowSearchWork);
    }
}

} // namespace
} // namespace brv::test
