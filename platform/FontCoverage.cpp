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

// The tables a font needs for the scripts the layout shapes by them only (it takes no font without them), as
// the font configuration names them; none for the rest.
QStringList tablesFor(int script) {
    switch (script) {
    case QChar::Script_Syriac:
        return {QStringLiteral("syrc")};
    case QChar::Script_Thaana:
        return {QStringLiteral("thaa")};
    case QChar::Script_Devanagari:
        return {QStringLiteral("dev2"), QStringLiteral("deva")};
    case QChar::Script_Bengali:
        return {QStringLiteral("bng2"), QStringLiteral("beng")};
    case QChar::Script_Gurmukhi:
        return {QStringLiteral("gur2"), QStringLiteral("guru")};
    case QChar::Script_Gujarati:
        return {QStringLiteral("gjr2"), QStringLiteral("gujr")};
    case QChar::Script_Oriya:
        return {QStringLiteral("ory2"), QStringLiteral("orya")};
    case QChar::Script_Tamil:
        return {QStringLiteral("tml2"), QStringLiteral("taml")};
    case QChar::Script_Telugu:
        return {QStringLiteral("tel2"), QStringLiteral("telu")};
    case QChar::Script_Kannada:
        return {QStringLiteral("knd2"), QStringLiteral("knda")};
    case QChar::Script_Malayalam:
        return {QStringLiteral("mlm2"), QStringLiteral("mlym")};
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

Substitutions readSubstitutions(const QByteArray& file, int index) {
    Substitutions found;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return found;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.constData(), index, &face) == 0) {
        found.everyScript = !tableOf(face, FT_MAKE_TAG('m', 'o', 'r', 't')).isEmpty() ||
                            !tableOf(face, FT_MAKE_TAG('m', 'o', 'r', 'x')).isEmpty();
        // The table's header gives where its list of scripts begins; the list, their count and then a tag
        // and a place for each.
        const QByteArray gsub = tableOf(face, FT_MAKE_TAG('G', 'S', 'U', 'B'));
        const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(gsub.constData() + at); };
        if (gsub.size() >= 6) {
            const qsizetype list = u16(4);
            const qsizetype scripts = list + 2 <= gsub.size() ? u16(list) : 0;
            for (qsizetype i = 0; i < scripts && list + 2 + 6 * (i + 1) <= gsub.size(); ++i)
                found.scripts.insert(QString::fromLatin1(gsub.constData() + list + 2 + 6 * i, 4));
        }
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
    if (!named)
        return false;
    const Substitutions substitutions = substitutionsOf(font);
    return substitutions.everyScript ||
           std::any_of(tables.cbegin(), tables.cend(),
                       [&](const QString& table) { return substitutions.scripts.contains(table); });
}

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

QList<FontCoverage::Holder> FontCoverage::HoldersOf(const QString& letters, const QString& family) {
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
    QList<Holder> holders;
    for (int i = 0; i < sorted->nfont && !left.isEmpty(); ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* held = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &held) != FcResultMatch ||
            FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch)
            continue;
        Holder holder{QString::fromUtf8(reinterpret_cast<const char*>(name)), false, {}};
        FcBool color = FcFalse;
        holder.color = FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color;
        for (auto it = left.begin(); it != left.end();) {
            const auto needed = tables.constFind(*it);
            if (FcCharSetHasChar(held, *it) && (needed == tables.cend() || hasTables(font, *needed))) {
                holder.letters += QString::fromUcs4(&*it, 1);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        if (!holder.letters.isEmpty())
            holders.append(holder);
    }
    return holders;
}

} // namespace brv
