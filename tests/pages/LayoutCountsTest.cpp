// What a page's layout is counted at: the same for the same page however often and wherever it is laid out,
// more for what the layout goes over more than once.
#include "pages/LayoutCounts.h"

#include "HostilePages.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

LayoutCounts countsOf(const QString& html, int width = 600) {
    QTextDocument document;
    document.setTextWidth(width);
    document.setHtml(html);
    document.documentLayout()->documentSize();
    return LayoutCounts::Of(document, html);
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

} // namespace
} // namespace brv::test
