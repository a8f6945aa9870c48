// Fonts made with particular tables from one that shapes Devanagari: the font configuration's answer takes a
// family for a script in a face exactly where the layout takes it, as the shaping library reads its table of
// substitutions (of the first major version only, naming the script by any of its tags) and in the face the
// layout picks for the weight and slant asked for.
#include "MadeFonts.h"

#include "FontCoverage.h"
#include "FontsTried.h"
#include "LanguagePages.h"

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

} // namespace
} // namespace brv::test
