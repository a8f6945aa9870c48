#include "FontCoverage.h"

#include <QChar>
#include <QHash>
#include <QStringList>
#include <fontconfig/fontconfig.h>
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

bool hasTables(FcPattern* font, const QStringList& tables) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_CAPABILITY, i, &value) == FcResultMatch; ++i) {
        const QString capability = QString::fromUtf8(reinterpret_cast<const char*>(value));
        for (const QString& table : tables) {
            if (capability.contains(QStringLiteral("otlayout:") + table))
                return true;
        }
    }
    return false;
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
