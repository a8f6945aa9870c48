#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

class QTextDocument;

namespace brv {

class FontLookups;

// What laying a page out costs, counted from the page and its laid-out document rather than timed: the same
// page at the same width counts the same on any machine, busy or not. Each block counts once for every pass
// the layout makes over it, and a table is laid out twice, once to size its columns and once to place them,
// so a block counts twice more for each table around it.
struct LayoutCounts {
    qint64 characters = 0;
    qint64 lines = 0;
    qint64 blocks = 0;
    // Runs of text in one format, each shaped on its own.
    qint64 fragments = 0;
    // Runs of letters no font holds, set in their run's font alone: each a run of its own, set apart from
    // the words around it.
    qint64 apart = 0;
    // Of those, the marks set apart from the letter before them, which split its cluster.
    qint64 marksApart = 0;
    // What reading the page in goes through.
    qint64 pageCharacters = 0;
    qint64 tags = 0;
    // The style sheet's rules are read once, and each is matched against each element.
    qint64 rules = 0;
    qint64 ruleMatches = 0;
    // The fonts the page is set in beside the document's own.
    qint64 newFonts = 0;
    // The fonts named for letters the page's fonts lack, once for each style they are set in, and their
    // families.
    qint64 namedFonts = 0;
    qint64 namedFamilies = 0;
    // Pictures in colour (emoji, flags, people in a skin tone or joined into a family), once for each font
    // they are set in, and the places they take.
    qint64 colorPictures = 0;
    qint64 colorPlaces = 0;
    // The places where a run passes to a font named for its letters, each shaped and drawn apart.
    qint64 fallbackPlaces = 0;
    // The fonts the machine's font configuration knows, which loading a font and naming the fonts to try
    // after it go over.
    qint64 configuredFonts = 0;

    // The fonts as counted from the document (FontLookups).
    static LayoutCounts Of(const QTextDocument& laidOut, const QString& html, const FontLookups& fonts);
    // Takes the counts of the fonts alone, as far as they have been looked up.
    void countFonts(const FontLookups& fonts);
    // The processor time the counts stand for on the machines the program runs on, and no less.
    std::chrono::microseconds Work() const;
};

} // namespace brv
