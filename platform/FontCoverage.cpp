#include "FontCoverage.h"

#include <QChar>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace brv {

namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetFree {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// The tags a font's tables name the scripts by that the layout shapes by them only (it takes no font without
// them), each tag the shaping library looks for, the newest first; none for the rest.
QStringList tablesFor(int script) {
    switch (script) {
    case QChar::Script_Syriac:
        return {QStringLiteral("syrc")};
    case QChar::Script_Thaana:
        return {QStringLiteral("thaa")};
    case QChar::Script_Devanagari:
        return {QStringLiteral("dev3"), QStringLiteral("dev2"), QStringLiteral("deva")};
    case QChar::Script_Bengali:
        return {QStringLiteral("bng3"), QStringLiteral("bng2"), QStringLiteral("beng")};
    case QChar::Script_Gurmukhi:
        return {QStringLiteral("gur3"), QStringLiteral("gur2"), QStringLiteral("guru")};
    case QChar::Script_Gujarati:
        return {QStringLiteral("gjr3"), QStringLiteral("gjr2"), QStringLiteral("gujr")};
    case QChar::Script_Oriya:
        return {QStringLiteral("ory3"), QStringLiteral("ory2"), QStringLiteral("orya")};
    case QChar::Script_Tamil:
        return {QStringLiteral("tml3"), QStringLiteral("tml2"), QStringLiteral("taml")};
    case QChar::Script_Telugu:
        return {QStringLiteral("tel3"), QStringLiteral("tel2"), QStringLiteral("telu")};
    case QChar::Script_Kannada:
        return {QStringLiteral("knd3"), QStringLiteral("knd2"), QStringLiteral("knda")};
    case QChar::Script_Malayalam:
        return {QStringLiteral("mlm3"), QStringLiteral("mlm2"), QStringLiteral("mlym")};
    case QChar::Script_Sinhala:
        return {QStringLiteral("sinh")};
    case QChar::Script_Khmer:
        return {QStringLiteral("khmr")};
    case QChar::Script_Nko:
        return {QStringLiteral("nko ")};
    default:
        return {};
    }
}

// The scripts of a font's table of substitutions, and whether it has the tables of the other shaping model
// instead, which stand for every script. The layout takes a font for a script it shapes by tables only when
// the font substitutes letters for that script: a font that only places marks for it, as the Thaana fonts
// do, is tried and passed over, and so is every other font of the machine after it.
struct Substitutions {
    QSet<QString> scripts;
    bool everyScript = false;
};

QByteArray tableOf(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};
    QByteArray table(qsizetype(length), Qt::Uninitialized);
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return {};
    return table;
}

// The scripts of the table as the shaping library reads it: it takes a table of the first major version only,
// and a list of scripts only whole, or no script of it.
QSet<QString> scriptsOf(const QByteArray& gsub) {
    // Version 1.1 adds a place for variations to the header.
    constexpr qsizetype kHeader = 10;
    constexpr qsizetype kHeaderWithVariations = 14;
    constexpr qsizetype kRecord = 6;
    if (gsub.size() < kHeader)
        return {};
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(gsub.constData() + at); };
    if (u16(0) != 1 || (u16(2) >= 1 && gsub.size() < kHeaderWithVariations))
        return {};
    const qsizetype list = u16(4);
    if (list == 0 || list + 2 > gsub.size())
        return {};
    const qsizetype scripts = u16(list);
    if (list + 2 + kRecord * scripts > gsub.size())
        return {};
    QSet<QString> found;
    for (qsizetype i = 0; i < scripts; ++i)
        found.insert(QString::fromLatin1(gsub.constData() + list + 2 + kRecord * i, 4));
    return found;
}

Substitutions readSubstitutions(const QByteArray& file, int index) {
    Substitutions found;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return found;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.constData(), index, &face) == 0) {
        found.everyScript = !tableOf(face, FT_MAKE_TAG('m', 'o', 'r', 't')).isEmpty() ||
                            !tableOf(face, FT_MAKE_TAG('m', 'o', 'r', 'x')).isEmpty();
        found.scripts = scriptsOf(tableOf(face, FT_MAKE_TAG('G', 'S', 'U', 'B')));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return found;
}

// Read once for each font file, and kept for the process.
Substitutions substitutionsOf(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        return {};
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    const QByteArray path(reinterpret_cast<const char*>(file));
    static QMutex mutex;
    static QHash<std::pair<QByteArray, int>, Substitutions> known;
    const QMutexLocker lock(&mutex);
    const auto key = std::pair(path, index);
    auto found = known.constFind(key);
    if (found == known.cend())
        found = known.insert(key, readSubstitutions(path, index));
    return *found;
}

// Whether the layout takes the face for a script, whatever letters it holds.
bool takes(FcPattern* font, const QStringList& tables) {
    const Substitutions substitutions = substitutionsOf(font);
    return substitutions.everyScript ||
           std::any_of(tables.cbegin(), tables.cend(),
                       [&](const QString& table) { return substitutions.scripts.contains(table); });
}

bool hasTables(FcPattern* font, const QStringList& tables) {
    FcChar8* value = nullptr;
    bool named = false;
    // The font configuration names the scripts of both tables, of substitutions and of places; it tells
    // which fonts to read.
    for (int i = 0; !named && FcPatternGetString(font, FC_CAPABILITY, i, &value) == FcResultMatch; ++i) {
        const QString capability = QString::fromUtf8(reinterpret_cast<const char*>(value));
        for (const QString& table : tables)
            named = named || capability.contains(QStringLiteral("otlayout:") + table);
    }
    return named && takes(font, tables);
}

// A face's weight on the layout's scale, as the layout reads it from the font configuration's: straight
// between the weights both name.
int layoutWeight(int weight) {
    static constexpr std::array<std::pair<int, int>, 10> kNamed{{{FC_WEIGHT_THIN, 100},
                                                                 {FC_WEIGHT_ULTRALIGHT, 200},
                                                                 {FC_WEIGHT_LIGHT, 300},
                                                                 {FC_WEIGHT_NORMAL, 400},
                                                                 {FC_WEIGHT_MEDIUM, 500},
                                                                 {FC_WEIGHT_DEMIBOLD, 600},
                                                                 {FC_WEIGHT_BOLD, 700},
                                                                 {FC_WEIGHT_ULTRABOLD, 800},
                                                                 {FC_WEIGHT_BLACK, 900},
                                                                 {FC_WEIGHT_ULTRABLACK, 1000}}};
    if (weight <= kNamed.front().first)
        return kNamed.front().second;
    for (std::size_t i = 1; i < kNamed.size(); ++i) {
        const auto [low, lowWeight] = kNamed.at(i - 1);
        const auto [high, highWeight] = kNamed.at(i);
        if (weight <= high)
            return lowWeight + (weight - low) * (highWeight - lowWeight) / (high - low);
    }
    return kNamed.back().second;
}

// How far a face is from the one asked for, as the layout weighs it when it picks a face of a family: a slant
// apart weighs more than any weight, italic for oblique barely counts.
int distance(FcPattern* font, FontCoverage::Face face) {
    int weight = FC_WEIGHT_NORMAL;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    int apart = std::abs(face.weight - layoutWeight(weight)) / 10;
    if (face.italic != (slant != FC_SLANT_ROMAN))
        apart += 0x1000;
    else if (face.italic && slant != FC_SLANT_ITALIC)
        apart += 1;
    return apart;
}

QString familyOf(FcPattern* font) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

// The faces of each family among the fonts, and the one the layout takes for a face.
class Families {
public:
    explicit Families(const FcFontSet& fonts) {
        for (int i = 0; i < fonts.nfont; ++i) {
            const QString family = familyOf(fonts.fonts[i]);
            if (family.isEmpty())
                continue;
            if (!m_faces.contains(family))
                m_order.append(family);
            m_faces[family].append(fonts.fonts[i]);
        }
    }

    FcPattern* taken(const QString& family, FontCoverage::Face face) const {
        const QList<FcPattern*> faces = m_faces.value(family);
        const auto nearest =
            std::min_element(faces.cbegin(), faces.cend(), [&](FcPattern* one, FcPattern* other) {
                return distance(one, face) < distance(other, face);
            });
        return nearest == faces.cend() ? nullptr : *nearest;
    }

    // The first family, in the order of the fonts, whose face the layout takes for `face` holds the letter.
    QString holding(char32_t letter, FontCoverage::Face face) const {
        for (const QString& family : m_order) {
            FcCharSet* held = nullptr;
            if (FcPatternGetCharSet(taken(family, face), FC_CHARSET, 0, &held) == FcResultMatch &&
                FcCharSetHasChar(held, letter))
                return family;
        }
        return {};
    }

    // The first family, in the order of the fonts, whose face the layout takes for `face` it takes for the
    // script too: every family's face is read for it, once for the process.
    QString takingScript(const QStringList& tables, FontCoverage::Face face) const {
        for (const QString& family : m_order) {
            if (takes(taken(family, face), tables))
                return family;
        }
        return {};
    }

private:
    QHash<QString, QList<FcPattern*>> m_faces;
    QList<QString> m_order;
};

} // namespace

bool FontCoverage::ShapedByTables(char32_t letter) {
    return !tablesFor(QChar::script(letter)).isEmpty();
}

int FontCoverage::Fonts() {
    int fonts = 0;
    for (const FcSetName set : {FcSetSystem, FcSetApplication}) {
        if (const FcFontSet* known = FcConfigGetFonts(nullptr, set))
            fonts += known->nfont;
    }
    return fonts;
}

QList<FontCoverage::Holder> FontCoverage::HoldersOf(const QString& letters, const QString& family,
                                                    Face face) {
    const std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
    QList<char32_t> left;
    for (const char32_t letter : letters.toUcs4()) {
        if (FcCharSetAddChar(wanted.get(), letter))
            left.append(letter);
    }
    if (left.isEmpty())
        return {};
    const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    if (!family.isEmpty())
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Sorted by how many of the letters each font lacks first, then by the family: the fonts that hold the
    // most come first. With them, the letters any of them holds.
    FcCharSet* anyHolds = nullptr;
    const std::unique_ptr<FcFontSet, FontSetFree> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, &anyHolds, &result));
    const std::unique_ptr<FcCharSet, CharSetFree> held(anyHolds);
    if (!sorted || !held)
        return {};
    // Letters no font holds are looked for in none, so the fonts are gone through only until each letter
    // some font holds has its font.
    left.removeIf([&](char32_t letter) { return !FcCharSetHasChar(held.get(), letter); });
    QHash<char32_t, QStringList> tables;
    for (const char32_t letter : left) {
        const QStringList needed = tablesFor(QChar::script(letter));
        if (!needed.isEmpty())
            tables.insert(letter, needed);
    }
    const Families families(*sorted);
    QList<Holder> holders;
    for (int i = 0; i < sorted->nfont && !left.isEmpty(); ++i) {
        Holder holder{familyOf(sorted->fonts[i]), false, {}, {}};
        // The letters count as held by the face of the family the layout takes, which may hold fewer.
        FcPattern* taken = families.taken(holder.family, face);
        FcCharSet* held = nullptr;
        if (!taken || FcPatternGetCharSet(taken, FC_CHARSET, 0, &held) != FcResultMatch)
            continue;
        FcBool color = FcFalse;
        holder.color = FcPatternGetBool(taken, FC_COLOR, 0, &color) == FcResultMatch && color;
        for (auto it = left.begin(); it != left.end();) {
            const auto needed = tables.constFind(*it);
            const bool holds =
                FcCharSetHasChar(held, *it) && (needed == tables.cend() || hasTables(taken, *needed));
            if (holds) {
                holder.letters += QString::fromUcs4(&*it, 1);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        if (!holder.letters.isEmpty())
            holders.append(holder);
    }
    for (const char32_t letter : std::as_const(left)) {
        const auto needed = tables.constFind(letter);
        if (needed == tables.cend())
            continue;
        const QString host = families.takingScript(*needed, face);
        const QString family = families.holding(letter, face);
        if (host.isEmpty() || family.isEmpty())
            continue;
        const auto same = std::find_if(holders.begin(), holders.end(), [&](const Holder& holder) {
            return holder.family == family && holder.host == host;
        });
        if (same != holders.end())
            same->letters += QString::fromUcs4(&letter, 1);
        else
            holders.append({family, false, QString::fromUcs4(&letter, 1), host});
    }
    return holders;
}

} // namespace brv
