// What a page's layout is counted at: the same for the same page however often and wherever it is laid out,
// more for what the layout goes over more than once, for each font named for letters the page's fonts lack,
// and for letters drawn in colour.
#include "pages/LayoutCounts.h"

#include "HostilePages.h"
#include "LanguagePages.h"
#include "pages/FontLookups.h"
#include "pages/PageTrialServer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <optional>

namespace brv::test {
namespace {

// The counts of the page with its letters set in the fonts chosen for them: those given, or those the font
// configuration names.
LayoutCounts countsOf(const QString& html, int width = 600, std::optional<FontChoices> choices = {}) {
    QTextDocument document;
    document.setHtml(html);
    if (!choices) {
        FontLookups own(document);
        while (own.next()) {
        }
        choices = FontChoices::Find(own.lackingInFaces(), document.defaultFont().family());
    }
    choices->apply(document);
    FontLookups fonts(document, *choices);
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

// Each font named for letters the page's fonts lack counts once in each style it is set in, however often
// its letters stand in the page.
TEST(LayoutCountsTest, EachFontNamedForLettersCountsOnceForEachStyle) {
    const FontChoices choices({{QStringLiteral("DejaVu Serif"), false, QString::fromUtf8("Γειά")}});
    const QString greek = QString::fromUtf8("Γειά σου");
    const QList<std::tuple<const char*, QString, qint64, qint64>> pages{
        {"none of its letters", "<p>Hello Привет</p><p><b>Hello Привет</b></p>", 1, 0},
        {"one run", "<p>" + greek + "</p>", 0, 1},
        {"many runs of one font", numbered("<p>%1 " + greek + "</p>", 50), 0, 1},
        {"plain, bold and a heading", "<h2>" + greek + "</h2><p>" + greek + " <b>" + greek + "</b></p>", 2,
         3},
        {"one run without them and one with them", "<p>Hello</p><p>" + greek + "</p>", 0, 1},
    };
    for (const auto& [what, html, fonts, named] : pages) {
        SCOPED_TRACE(what);
        const LayoutCounts counts = countsOf(html, 600, choices);
        EXPECT_EQ(counts.newFonts, fonts);
        EXPECT_EQ(counts.namedFonts, named);
    }
}

// A picture in colour is drawn for each font it is set in, and laid out and drawn in each place it takes.
TEST(LayoutCountsTest, EachPictureInColourCountsOnceForEachFontAndInEachPlace) {
    const FontChoices choices({{QStringLiteral("DejaVu Sans"), true, QString::fromUtf8("😀🎉")}});
    const QList<std::tuple<const char*, QString, qint64, qint64>> pages{
        {"none", "<p>no emoji</p>", 0, 0},
        {"two in five places", QString::fromUtf8("<p>😀😀🎉 😀</p><p>🎉</p>"), 2, 5},
        {"in three fonts", QString::fromUtf8("<p>😀🎉</p><h2>😀</h2><p><b>😀</b></p>"), 4, 4},
    };
    for (const auto& [what, html, pictures, places] : pages) {
        SCOPED_TRACE(what);
        const LayoutCounts counts = countsOf(html, 600, choices);
        EXPECT_EQ(counts.colorPictures, pictures);
        EXPECT_EQ(counts.colorPlaces, places);
    }
    EXPECT_GT(countsOf(QString::fromUtf8("<p>😀🎉</p>"), 600, choices).Work(),
              countsOf(QString::fromUtf8("<p>😀🎉</p>")).Work());
}

// A flag, a person in a skin tone or people joined into a family is one picture, drawn in its place, however
// many letters it is made of: a paragraph of them counts each, not the few letters they share.
TEST(LayoutCountsTest, FlagsSkinTonesAndFamiliesCountAsPictures) {
    const QList<std::tuple<const char*, QString, qint64, qint64>> pages{
        {"258 country flags", CountryFlags(), 258, 258},
        {"2,704 flags", EveryLetterPair(4), 676, 2704},
        {"2,000 skin tones", SkinTones(2000), 375, 2000},
        {"1,500 joined families", JoinedFamilies(1500), 25, 1500},
    };
    for (const auto& [what, html, pictures, places] : pages) {
        SCOPED_TRACE(what);
        QTextDocument letters;
        letters.setHtml(html);
        // Every letter of the page but the spaces in a font of pictures in colour.
        const FontChoices choices(
            {{QStringLiteral("DejaVu Sans"), true, letters.toPlainText().remove(QLatin1Char(' '))}});
        const LayoutCounts counts = countsOf(html, 600, choices);
        EXPECT_EQ(counts.colorPictures, pictures);
        EXPECT_EQ(counts.colorPlaces, places);
    }
}

// A keycap, a digit with the keycap around it, is drawn in colour where the keycap's font draws in colour: a
// picture in its place like any other, though its digit is the run's own.
TEST(LayoutCountsTest, KeycapsDrawnInColourCountAsPictures) {
    const FontChoices colour({{QStringLiteral("DejaVu Sans"), true, QString::fromUcs4(U"\uFE0F\u20E3", 2)}});
    const LayoutCounts counts = countsOf(Keycaps(1000), 600, colour);
    EXPECT_EQ(counts.colorPictures, 12);
    EXPECT_EQ(counts.colorPlaces, 1000);
    const FontChoices plain({{QStringLiteral("DejaVu Sans"), false, QString::fromUcs4(U"\uFE0F\u20E3", 2)}});
    EXPECT_EQ(countsOf(Keycaps(1000), 600, plain).colorPlaces, 0);
}

// A mark the font of its letter lacks is drawn from the font named for it, apart from its letter: each place
// a run passes to a named font counts, a word of another script once, a mark after each letter each time.
TEST(LayoutCountsTest, EachPlaceARunPassesToANamedFontCounts) {
    const QString marks = QString::fromUcs4(U"\u1AB0\u1AB1", 2);
    const FontChoices choices({{QStringLiteral("DejaVu Serif"), false, QString::fromUtf8("Γειά") + marks}});
    const QString marked = QStringLiteral("a") + marks.at(0) + QStringLiteral("e") + marks.at(1);
    const QList<std::tuple<const char*, QString, qint64>> pages{
        {"none", "<p>Hello</p>", 0},
        {"a word", QString::fromUtf8("<p>Hello Γειά</p>"), 1},
        {"three words", QString::fromUtf8("<p>Γειά Γειά, Γειά</p>"), 3},
        {"a mark after each of 100 letters", "<p>" + marked.repeated(50) + "</p>", 100},
    };
    for (const auto& [what, html, places] : pages) {
        SCOPED_TRACE(what);
        EXPECT_EQ(countsOf(html, 600, choices).fallbackPlaces, places);
    }
    EXPECT_GT(countsOf("<p>" + marked.repeated(50) + "</p>", 600, choices).Work(),
              countsOf("<p>" + marked.repeated(50) + "</p>", 600, FontChoices()).Work());
}

// A mark no font holds, after a letter its font holds, is set apart from the letter, splitting its cluster:
// each such mark counts beside the run it is.
TEST(LayoutCountsTest, EachMarkSetApartFromItsLetterCounts) {
    const FontChoices unheld({{QString(), false, QString::fromUcs4(U"\u1AB0", 1)}});
    const QString marked = QStringLiteral("a") + QString::fromUcs4(U"\u1AB0", 1);
    const LayoutCounts counts = countsOf("<p>" + marked.repeated(100) + "</p>", 600, unheld);
    EXPECT_EQ(counts.apart, 100);
    EXPECT_EQ(counts.marksApart, 100);
    const LayoutCounts words = countsOf("<p>" + QString::fromUcs4(U"\uE000", 1).repeated(100) + "</p>", 600,
                                        FontChoices({{QString(), false, QString::fromUcs4(U"\uE000", 1)}}));
    EXPECT_EQ(words.marksApart, 0);
}

// Runs of letters no font holds are each set apart from the words around them, and counted: private-use
// letters, and code points no version of Unicode has assigned yet, which are looked up as any letter.
TEST(LayoutCountsTest, RunsOfLettersNoFontHoldsCountEach) {
    const QList<std::tuple<const char*, QString, qint64>> pages{
        {"plain words", kParagraphs, 0},
        {"1,400 private-use words", PrivateUseWords(1400), 1400},
        {"8,000 unassigned code points in words of eight", UnassignedLetters(8000), 1000},
    };
    for (const auto& [what, html, runs] : pages) {
        SCOPED_TRACE(what);
        const LayoutCounts counts = countsOf(html);
        EXPECT_EQ(counts.apart, runs);
    }
}

// Pages in many languages and with emoji, with or without fonts for their scripts, count the same on every
// run, and within what the window may spend.
TEST(LayoutCountsTest, PagesInManyScriptsCountTheSameEveryTimeAndWithinTheLine) {
    for (const QString& page :
         {HindiInvitation(), EmojiInvitation(), SinhalaPage(), Welcome(5), Welcome(10), Welcome(12)}) {
        const LayoutCounts first = countsOf(page);
        for (int i = 0; i < 2; ++i) {
            const LayoutCounts again = countsOf(page);
            EXPECT_EQ(again.newFonts, first.newFonts);
            EXPECT_EQ(again.Work(), first.Work());
        }
        EXPECT_LE(first.Work(), PageExchange::kWindowWork);
    }
}

} // namespace
} // namespace brv::test
