#pragma once

#include <QHashFunctions>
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
        // A family the layout takes for the letters' script, named before this one, where no face that
        // holds them has the script in its table of substitutions (Thaana's fonts only place its marks): the
        // layout sets the script in it and takes the letters it lacks from the family after it. Empty where
        // none is needed.
        QString host;
    };

    // The face of a family the layout asks for, by the weight (100 to 900, 400 regular, 700 bold) and slant
    // of the run it sets.
    struct Face {
        int weight = 400;
        bool italic = false;

        auto operator<=>(const Face&) const = default;
    };

    // Fonts that hold the letters, the best match for the family first: each holds the letters that none
    // before it holds. Letters that no font holds are in none of them. A letter counts as held by a family
    // where the face the layout takes for `face` holds it: the layout looks for what that face lacks in one
    // font after another. A letter of a script that is shaped by a font's own tables for it counts as held
    // only where that face has the script in its table of substitutions too, as the layout reads the table:
    // the layout sets it in no other face, and tries every font of the machine before it gives up. Where no
    // face that holds such a letter has its script, its holder names a family the layout takes for the
    // script, if the machine has one; without one, the letter is left out.
    static QList<Holder> HoldersOf(const QString& letters, const QString& family, Face face);
    // How many fonts the configuration knows: what it goes over when it matches or sorts fonts for a family.
    static int Fonts();
    // Whether the letter is of a script the layout shapes by a font's own tables for it, and sets in no font
    // without them.
    static bool ShapedByTables(char32_t letter);
};

inline size_t qHash(const FontCoverage::Face& face, size_t seed = 0) {
    return qHashMulti(seed, face.weight, face.italic);
}

} // namespace brv
