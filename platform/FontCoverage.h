#pragma once

#include <QList>
#include <QString>

namespace brv {

// The machine's fonts as its font configuration indexes them: which fonts hold given letters, read from
// the index of letters the configuration keeps of each font, without opening a font file but those it names
// for a script shaped by a font's own tables. Safe on any thread.
class FontCoverage {
public:
    struct Holder {
        // The family as the font database names it.
        QString family;
        // Its letters are pictures in colour (emoji).
        bool color = false;
        // The letters asked for that it holds and the holders before it lack.
        QString letters;
    };

    // Fonts that hold the letters, the best match for the family first: each holds the letters that none
    // before it holds. Letters that no font holds are in none of them. A letter of a script that is shaped
    // by a font's own tables for it counts as held only by fonts whose table of substitutions has the script:
    // the layout sets it in no other, and tries every font of the machine before it gives up.
    static QList<Holder> HoldersOf(const QString& letters, const QString& family);
    // How many fonts the configuration knows: what it goes over when it matches or sorts fonts for a family.
    static int Fonts();
    // Whether the letter is of a script the layout shapes by a font's own tables for it, and sets in no font
    // without them.
    static bool ShapedByTables(char32_t letter);
};

} // namespace brv
