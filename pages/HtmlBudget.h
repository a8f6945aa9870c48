#pragma once

#include <QString>

class QTextDocument;

namespace brv {

// What a page of HTML from the service may cost Qt's text layout before anyone tries it. Qt reads a page in
// time that grows with the square of its nesting, and frames nested deep overflow the layout's stack. A page
// is first looked over for what reading it could cost at worst, then read into a document nothing lays out,
// and its frames counted. Each check takes one pass and none recurses. What laying the page out costs is
// measured instead, by trying it (PageTrialChild).
class HtmlBudget {
public:
    // Reading: characters of HTML, tags, pictures (each costs the reader a pass over its paragraph), and the
    // cells of table grids the tags could make at most (each table's rows times the columns its widest row
    // asks for). A page rebuilt by PageRebuilder closes every element it opens and may break long words: it
    // may hold twice the characters the rebuilder reads, and two tags for each element it keeps.
    static constexpr qsizetype MaxLength = 2 * 128 * 1024;
    static constexpr int MaxTags = 2 * 8000;
    static constexpr int MaxPictures = 100;
    static constexpr qint64 MaxGrid = 50'000;
    // Layout: tables and frames inside one another.
    static constexpr int MaxFrameDepth = 10;

    // Whether reading the page costs little enough, whatever it holds.
    static bool Readable(const QString& html);
    // Whether the layout can take a document read from a page without running out of stack; nothing lays it
    // out for this.
    static bool Affordable(const QTextDocument& document);
};

} // namespace brv
