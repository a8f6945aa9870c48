#include "LayoutCounts.h"

#include "FontCoverage.h"
#include "FontLookups.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>

namespace brv {

namespace {

// The layout goes over what a table holds twice; past so many tables around it, a block's weight stays where
// it is (the page's budget keeps nesting far shallower).
constexpr int kMaxWeighedTables = 20;

// What a unit of each count costs, in nanoseconds of processor time: fitted to the dearest of five cold
// layouts of each of some seventy pages of every kind on a quiet machine (bench/page_cost_fit), and taken a
// third over. A page's counts then come within a third of what its layout cost at the dearest; the window's
// own guard (kWindowGuard) stands far enough above the line for the rest.
constexpr qint64 kPerCharacter = 210;
constexpr qint64 kPerLine = 2'800;
constexpr qint64 kPerBlock = 3'000;
constexpr qint64 kPerFragment = 750;
constexpr qint64 kPerPageCharacter = 30;
constexpr qint64 kPerTag = 6'500;
constexpr qint64 kPerRule = 185'000;
constexpr qint64 kPerRuleMatch = 330;
// A font new to the window costs its thread the time to find and load it, whatever the machine's other work.
constexpr qint64 kPerNewFont = 450'000;
// A run of letters no font holds is set apart in an edit of its own, and shaped and drawn on its own.
constexpr qint64 kPerRunApart = 7'000;
// A mark set apart from its letter splits the letter's cluster, which is shaped, broken into lines and drawn
// in two parts: every combining mark after a letter, with the stock fonts, costs some 11 µs more for each,
// taken a third over.
constexpr qint64 kPerMarkApart = 15'000;
// The counts below are fitted to the median of three cold trials of each page in a process of its own (the
// process keeps the font configuration's answers), with the stock fonts and with each font set of
// bench/setup.sh.
// A font named for letters is set beside the page's own: loading it in each style it is set in matches it
// against every font of the machine's font configuration, and the first layout of each family asks the
// configuration for the fonts to try after it, which sorts them all. Both grow with the fonts the
// configuration knows: some 1.3 and 1.9 ms with 460 fonts, 2.5 and 2.7 ms with 1,200.
constexpr qint64 kPerNamedFont = 590'000;
constexpr qint64 kPerNamedFontPerConfiguredFont = 1'610;
constexpr qint64 kPerNamedFamily = 1'390'000;
constexpr qint64 kPerNamedFamilyPerConfiguredFont = 1'080;
// A picture in colour is read and scaled for each font it is set in, and looked up and drawn again in each
// place it takes.
constexpr qint64 kPerColorPicture = 400'000;
constexpr qint64 kPerColorPlace = 250'000;
// A place where a run passes to a font named for its letters is shaped and drawn apart from the letters
// around it.
constexpr qint64 kPerFallbackPlace = 20'000;

bool startsWithAMark(const QString& text) {
    if (text.isEmpty())
        return false;
    const char32_t first = text.size() > 1 && text.at(0).isHighSurrogate()
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : text.at(0).unicode();
    return QChar::isMark(first);
}

void count(const QTextFrame& frame, int tables, LayoutCounts& counts) {
    const qint64 weight = qint64(1) << std::min(tables, kMaxWeighedTables);
    for (auto it = frame.begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* inner = it.currentFrame()) {
            count(*inner, tables + (qobject_cast<const QTextTable*>(inner) ? 1 : 0), counts);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        counts.characters += weight * block.length();
        counts.lines += weight * (block.layout() ? block.layout()->lineCount() : 0);
        counts.blocks += weight;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            counts.fragments += weight;
            if (fragment.fragment().charFormat().fontStyleStrategy() & QFont::NoFontMerging) {
                counts.apart += weight;
                if (startsWithAMark(fragment.fragment().text()))
                    counts.marksApart += weight;
            }
        }
    }
}

} // namespace

LayoutCounts LayoutCounts::Of(const QTextDocument& laidOut, const QString& html, const FontLookups& fonts) {
    LayoutCounts counts;
    count(*laidOut.rootFrame(), 0, counts);
    counts.countFonts(fonts);
    counts.pageCharacters = html.size();
    counts.tags = html.count(QLatin1Char('<'));
    counts.rules = laidOut.defaultStyleSheet().count(QLatin1Char('{'));
    counts.ruleMatches = counts.tags * counts.rules;
    return counts;
}

void LayoutCounts::countFonts(const FontLookups& fonts) {
    newFonts = fonts.newFonts();
    namedFonts = fonts.namedFonts();
    namedFamilies = fonts.namedFamilies();
    colorPictures = fonts.colorPictures();
    colorPlaces = fonts.colorPlaces();
    fallbackPlaces = fonts.fallbackPlaces();
    configuredFonts = FontCoverage::Fonts();
}

std::chrono::microseconds LayoutCounts::Work() const {
    const qint64 nanoseconds =
        characters * kPerCharacter + lines * kPerLine + blocks * kPerBlock + fragments * kPerFragment +
        pageCharacters * kPerPageCharacter + tags * kPerTag + rules * kPerRule + ruleMatches * kPerRuleMatch +
        apart * kPerRunApart + marksApart * kPerMarkApart + newFonts * kPerNewFont +
        namedFonts * (kPerNamedFont + configuredFonts * kPerNamedFontPerConfiguredFont) +
        namedFamilies * (kPerNamedFamily + configuredFonts * kPerNamedFamilyPerConfiguredFont) +
        colorPictures * kPerColorPicture + colorPlaces * kPerColorPlace + fallbackPlaces * kPerFallbackPlace;
    return std::chrono::microseconds(nanoseconds / 1000);
}

} // namespace brv
