// Fonts made with particular tables from one that shapes Devanagari: the font configuration's answer takes a
// family for a script in a face exactly where the layout takes it, as the shaping library reads its table of
// substitutions (of the first major version only, naming the script by any of its tags) and in the face the
// layout picks for the weight and slant asked for.
#include "MadeFonts.h"

#include "FontCoverage.h"
#include "FontsTried.h"
#include "LanguagePages.h"
#include "pages/FontChoices.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

const QString kDevanagari = QString::fromUtf8("स्वागत है");

QString scriptFont(const QString& file) {
    return qEnvironmentVariable("BRV_BENCH_FONTS", QStringLiteral("/var/cache/brv-bench-fonts")) +
           QStringLiteral("/files/usr/share/fonts/truetype/noto/") + file;
}

// Whether the layout sets the letters in the family's face, passing over no font.
bool layoutTakes(const QString& family, FontCoverage::Face face) {
    const FontsTried tried;
    const int before = FontsTried::count();
    QFont font(family);
    font.setWeight(QFont::Weight(face.weight));
    font.setItalic(face.italic);
    QTextLayout layout(kDevanagari, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return FontsTried::count() == before && !runs.isEmpty() &&
           std::all_of(runs.cbegin(), runs.cend(),
                       [&](const QGlyphRun& run) { return run.rawFont().familyName() == family; });
}

// Whether the font configuration's answer names the family alone for the letters.
bool answerTakes(const QString& family, FontCoverage::Face face) {
    const QList<FontCoverage::Holder> holders = FontCoverage::HoldersOf(kDevanagari, family, face);
    return holders.size() == 1 && holders.first().family == family;
}

TEST(MadeFontsTest, AFamilyIsTakenForAScriptInAFaceWhereTheLayoutTakesIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString regular = scriptFont(QStringLiteral("NotoSansDevanagari-Regular.ttf"));
    const QString bold = scriptFont(QStringLiteral("NotoSansDevanagari-Bold.ttf"));
    const QString from = QStringLiteral("Noto");
    struct Made {
        const char* file;
        const QString& source;
        const char* name;
        std::function<void(MadeFont&)> change;
    };
    const QList<Made> made{
        // Devanagari named only by the newest tag.
        {"dev3.ttf", regular, "Mdv3",
         [](MadeFont& font) { font.scriptRenamed("dev2", "dev3").scriptRenamed("deva", "dexa"); }},
        // A table of a version the shaping library does not read.
        {"gsub2.ttf", regular, "Mgs2", [](MadeFont& font) { font.substitutionsOfVersion(2); }},
        // A family whose regular face substitutes Devanagari and whose bold face substitutes nothing.
        {"regular.ttf", regular, "Mbld", [](MadeFont&) {}},
        {"bold.ttf", bold, "Mbld", [](MadeFont& font) { font.without("GSUB", "XSUB"); }},
    };
    for (const Made& font : made) {
        MadeFont made(font.source);
        ASSERT_TRUE(made.isValid()) << "run ./install-deps.sh";
        made.renamed(from, QString::fromLatin1(font.name));
        font.change(made);
        const QString path = folder.filePath(QString::fromLatin1(font.file));
        ASSERT_TRUE(made.write(path));
        ASSERT_GE(QFontDatabase::addApplicationFont(path), 0) << font.file;
    }
    const FontCoverage::Face plain{400, false};
    const FontCoverage::Face heavy{700, false};
    const FontCoverage::Face slanted{400, true};
    const FontCoverage::Face both{700, true};
    const QList<std::tuple<const char*, FontCoverage::Face, bool>> cases{
        {"Mdv3 Sans Devanagari", plain, true},  {"Mgs2 Sans Devanagari", plain, false},
        {"Mbld Sans Devanagari", plain, true},  {"Mbld Sans Devanagari", slanted, true},
        {"Mbld Sans Devanagari", heavy, false}, {"Mbld Sans Devanagari", both, false},
    };
    for (const auto& [family, face, takes] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2%3")
                         .arg(family)
                         .arg(face.weight)
                         .arg(face.italic ? " italic" : "")
                         .toStdString());
        EXPECT_EQ(layoutTakes(QString::fromLatin1(family), face), takes);
        EXPECT_EQ(answerTakes(QString::fromLatin1(family), face), takes);
    }
}

struct Drawn {
    int boxes = 0;
    int passedOver = 0;
};

// The letters laid out in the font: those drawn as empty boxes (a font's glyph for letters it lacks, or a run
// the layout found no font for at all, which has no tables), and the fonts passed over for them.
Drawn drawn(const QString& letters, const QFont& font) {
    const FontsTried tried;
    const int before = FontsTried::count();
    QTextLayout layout(letters, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Drawn drawn;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        drawn.boxes += int(run.rawFont().fontTable("head").isEmpty() ? glyphs.size() : glyphs.count(0));
    }
    drawn.passedOver = FontsTried::count() - before;
    return drawn;
}

// The greeting in the families named for its letters in a face, after the page's own.
Drawn inNamedFonts(const QString& letters, const QString& own, FontCoverage::Face face) {
    const FontChoices choices = FontChoices::Find({{face, letters}}, own);
    QFont font;
    font.setFamilies(QStringList{own} + choices.families());
    font.setWeight(QFont::Weight(face.weight));
    font.setItalic(face.italic);
    return drawn(letters, font);
}

// Thaana's fonts place its marks and substitute no letters, so the layout sets Thaana in none of them; it
// draws Thaana only through a font it takes for the script, whose table of substitutions names Thaana (made
// here from a Devanagari font, which holds no Thaana letter), in the first font after it that holds the
// letters. Where no font is taken for Thaana, no font is named for its letters, which are drawn as boxes as
// they are by Qt alone; where one is, they are drawn in each face passing over only the page's own font,
// where Qt alone finds it after passing over many.
TEST(MadeFontsTest, ThaanaIsDrawnThroughAFontTheLayoutTakesForItWithoutASearch) {
    const QString thaana = QString(ScriptGreetings().at(8).second).remove(QLatin1Char(' '));
    const QString own = QStringLiteral("DejaVu Sans");
    const QList<FontCoverage::Face> faces{{400, false}, {700, false}, {400, true}, {700, true}};
    EXPECT_GT(drawn(thaana, QFont(own)).boxes, 0);
    for (const FontCoverage::Face face : faces)
        EXPECT_TRUE(FontChoices::Find({{face, thaana}}, own).families().isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MadeFont made(scriptFont(QStringLiteral("NotoSansDevanagari-Regular.ttf")));
    ASSERT_TRUE(made.isValid()) << "run ./install-deps.sh";
    made.renamed(QStringLiteral("Noto"), QStringLiteral("Mtha")).scriptRenamed("deva", "thaa");
    const QString path = folder.filePath(QStringLiteral("thaana.ttf"));
    ASSERT_TRUE(made.write(path));
    ASSERT_GE(QFontDatabase::addApplicationFont(path), 0);
    const Drawn alone = drawn(thaana, QFont(own));
    EXPECT_EQ(alone.boxes, 0) << "Qt alone draws Thaana once a font is taken for it";
    EXPECT_GT(alone.passedOver, 1);
    for (const FontCoverage::Face face : faces) {
        SCOPED_TRACE(face.weight + (face.italic ? 1 : 0));
        const Drawn named = inNamedFonts(thaana, own, face);
        EXPECT_EQ(named.boxes, 0);
        EXPECT_LE(named.passedOver, 1);
    }
}

} // namespace
} // namespace brv::test
