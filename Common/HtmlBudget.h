#pragma once

#include <QString>

class QTextDocument;

namespace brv {

// What a page of HTML from the service may cost a window's text layout. Qt reads a page in time that grows
// with the square of its nesting, and lays out a table's contents again for every table around it: a page
// a few hundred bytes long freezes the window for minutes, a deeper one overflows its stack. A page is
// first looked over for what reading it could cost at worst, then read into a document nothing lays out,
// and weighed as the layout would meet it. Each check takes one pass and none recurses.
class HtmlBudget {
public:
    // Reading: characters of HTML, tags, pictures (each costs the reader a pass over its paragraph), and the
    // cells of table grids the tags could make at most (rows times the columns all cells ask for). A page
    // rebuilt by PageRebuilder closes every element it opens and may break long words: it may hold twice
    // the characters and tags the rebuilder reads.
    static constexpr qsizetype MaxLength = 2 * 128 * 1024;
    static constexpr int MaxTags = 6000;
    static constexpr int MaxPictures = 100;
    static constexpr qint64 MaxGrid = 50'000;
    // Layout: tables and frames inside one another, and the work: every character counts one, every
    // paragraph, line break and picture PartWeight, every cell of a table's grid GridCellWeight, all twice
    // over for every table or frame around them.
    static constexpr int MaxFrameDepth = 10;
    static constexpr qint64 MaxWeight = 200'000;
    static constexpr qint64 PartWeight = 16;
    static constexpr qint64 GridCellWeight = 2;

    // Whether reading the page costs little enough, whatever it holds.
    static bool Readable(const QString& html);
    // Whether the layout can afford a document read from a page; nothing lays it out for this.
    static bool Affordable(const QTextDocument& document);
};

} // namespace brv
