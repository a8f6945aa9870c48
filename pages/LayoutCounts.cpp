#include "LayoutCounts.h"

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
// A font named for letters is set beside the page's own: its first layout asks the font configuration for
// the fonts to try after it, which goes over every font of the machine's configuration in memory, and reads
// the font's tables for shaping. About 2 ms at the dearest on desktops of some 500 families, and a third
// over.
constexpr qint64 kPerNamedFont = 2'500'000;
// A letter in colour is drawn and scaled for each font it is set in: about 1 ms at the dearest (pages with
// emoji in the fonts of a desktop with hundreds of families), and a third over.
constexpr qint64 kPerColorLetter = 1'300'000;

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
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            counts.fragments += weight;
    }
}

} // namespace

LayoutCounts LayoutCounts::Of(const QTextDocument& laidOut, const QString& html, const FontLookups& fonts) {
    LayoutCounts counts;
    count(*laidOut.rootFrame(), 0, counts);
    counts.newFonts = fonts.newFonts();
    counts.namedFonts = fonts.namedFonts();
    counts.colorLetters = fonts.colorLetters();
    counts.pageCharacters = html.size();
    counts.tags = html.count(QLatin1Char('<'));
    counts.rules = laidOut.defaultStyleSheet().count(QLatin1Char('{'));
    counts.ruleMatches = counts.tags * counts.rules;
    return counts;
}

std::chrono::microseconds LayoutCounts::Work() const {
    const qint64 nanoseconds =
        characters * kPerCharacter + lines * kPerLine + blocks * kPerBlock + fragments * kPerFragment +
        pageCharacters * kPerPageCharacter + tags * kPerTag + rules * kPerRule + ruleMatches * kPerRuleMatch +
        newFonts * kPerNewFont + namedFonts * kPerNamedFont + colorLetters * kPerColorLetter;
    return std::chrono::microseconds(nanoseconds / 1000);
}

} // namespace brv
