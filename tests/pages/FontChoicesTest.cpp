// The fonts a page's letters are set in before its layout: the font configuration names them for the letters
// the page's fonts lack, and no font for letters none holds; each run is then set in its own fonts and those
// named, and letters no font holds in their run's font alone, so that the layout tries no other.
#include "pages/FontChoices.h"

#include "FontsTried.h"
#include "LanguagePages.h"
#include "pages/FontLookups.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

struct TextRun {
    QString text;
    QStringList families;
    bool merges = true;
    bool bold = false;
};

QList<TextRun> runsOf(const QTextDocument& document) {
    QList<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            runs.append({it.fragment().text(), format.font().families(),
                         !(format.fontStyleStrategy() & QFont::NoFontMerging),
                         format.fontWeight() >= QFont::Bold});
        }
    }
    return runs;
}

TEST(FontChoicesTest, RunsAreSetInTheirOwnFontsThenThoseNamedAndUnheldLettersInTheirOwnAlone) {
    const FontChoices choices({
        {QStringLiteral("Deva Face"), false, QString::fromUtf8("नमस")},
        {QStringLiteral("Emoji Face"), true, QString::fromUtf8("😀")},
        {QString(), false, QString::fromUtf8("කමก")},
    });
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Own Face")));
    document.setHtml(QString::fromUtf8("<p>plain words</p>"
                                       "<p>नमस 😀 <b style=\"font-family: 'Bold Face'\">नम</b></p>"
                                       "<p>a කම් b ก</p>"));
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    const QString before = all.selectedText();
    const FontChoices::StandIns standIns = choices.apply(document);
    all.select(QTextCursor::Document);
    EXPECT_EQ(all.selectedText().size(), before.size());
    // The page's own letters, wherever a copy begins and ends.
    for (const auto& [start, end] : QList<std::pair<int, int>>{{0, int(before.size())}, {20, 26}, {25, 31}}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(FontChoices::PageText(all.selectedText().mid(start, end - start), start, standIns),
                  before.mid(start, end - start));
    }
    const QList<TextRun> runs = runsOf(document);
    ASSERT_EQ(runs.size(), 7);
    EXPECT_EQ(runs[0].text, "plain words");
    EXPECT_TRUE(runs[0].families.isEmpty() || runs[0].families == QStringList{"Own Face"});
    // First the family the machine gives for the page's own, which it lacks: the run is not left to the next
    // family on the list, one named for a few of its letters.
    const QString given = QFontInfo(QFont(QStringLiteral("Own Face"))).family();
    EXPECT_EQ(runs[1].families, (QStringList{given, "Own Face", "Deva Face", "Emoji Face"}));
    EXPECT_TRUE(runs[1].merges);
    QFont bold(QStringLiteral("Bold Face"));
    bold.setBold(true);
    EXPECT_EQ(runs[2].families, (QStringList{QFontInfo(bold).family(), "Bold Face", "Deva Face"}));
    EXPECT_TRUE(runs[2].bold);
    // The unheld letters, with the mark that goes with them, are a run of their own; those of a script shaped
    // by a font's tables are drawn as a letter no font of a page holds.
    EXPECT_EQ(runs[3].text, "a ");
    EXPECT_TRUE(runs[3].merges);
    EXPECT_EQ(runs[4].text, QString(3, QChar(0xE000)));
    EXPECT_FALSE(runs[4].merges);
    EXPECT_EQ(runs[5].text, " b ");
    EXPECT_TRUE(runs[5].merges);
    EXPECT_EQ(runs[6].text, QString::fromUtf8("ก"));
    EXPECT_FALSE(runs[6].merges);
    EXPECT_EQ(choices.families(), (QStringList{"Deva Face", "Emoji Face"}));
    EXPECT_TRUE(choices.inColor(U'😀'));
    EXPECT_FALSE(choices.inColor(U'न'));
}

// Letters the page's own font holds need no other; letters of a script no font of the machine has are
// named no font, without trying any.
TEST(FontChoicesTest, LettersNoFontHoldsAreNamedNoFont) {
    ASSERT_TRUE(QFontDatabase::families(QFontDatabase::Sinhala).isEmpty())
        << "the machine has a Sinhala font";
    const QString sinhala = QString::fromUtf8("කම");
    const FontChoices found =
        FontChoices::Find({{{}, QString::fromUtf8("é") + sinhala}}, QStringLiteral("DejaVu Sans"));
    ASSERT_EQ(found.choices().size(), 1);
    EXPECT_TRUE(found.choices().first().family.isEmpty());
    EXPECT_EQ(QSet<QChar>(found.choices().first().letters.cbegin(), found.choices().first().letters.cend()),
              QSet<QChar>(sinhala.cbegin(), sinhala.cend()));
    EXPECT_TRUE(FontChoices::Find({{{}, QString::fromUtf8("éß")}}, QStringLiteral("DejaVu Sans")).isEmpty());
}

// The letters the page's fonts lack, set in the fonts the font configuration names for them.
FontChoices setInTheirFonts(QTextDocument& document) {
    FontLookups own(document);
    while (own.next()) {
    }
    const FontChoices choices = FontChoices::Find(own.lackingInFaces(), document.defaultFont().family());
    choices.apply(document);
    return choices;
}

// A paragraph of thousands of runs of letters no font holds, private-use letters, or emoji on fonts
// without them, has each run set apart in one edit of the document: an edit for each run would lay the
// paragraph out again each time.
TEST(FontChoicesTest, ThousandsOfRunsOfLettersNoFontHoldsAreSetApartInOneEdit) {
    const QList<std::tuple<const char*, QString, int>> pages{
        {"1,400 private-use words", PrivateUseWords(1400), 1400},
        {"4,000 emoji", EmojiParagraph(4000), 4000},
    };
    for (const auto& [what, html, runs] : pages) {
        SCOPED_TRACE(what);
        QTextDocument document;
        document.documentLayout();
        document.setHtml(html);
        int edits = 0;
        QObject::connect(&document, &QTextDocument::contentsChange, [&] { ++edits; });
        const FontChoices choices = setInTheirFonts(document);
        ASSERT_EQ(choices.choices().size(), 1);
        EXPECT_TRUE(choices.choices().first().family.isEmpty()) << "no font holds them";
        EXPECT_EQ(edits, 1);
        int apart = 0;
        for (const TextRun& run : runsOf(document))
            apart += run.merges ? 0 : 1;
        EXPECT_EQ(apart, runs);
    }
}

void layOut(QTextDocument& document) {
    document.setTextWidth(600);
    document.documentLayout()->documentSize();
}

// Pages in scripts no font of the machine has, with their letters set as the fonts were chosen for them, are
// laid out without trying a single font for those scripts; as read in, they send the layout through the
// machine's fonts.
TEST(FontChoicesTest, LettersOfAScriptNoFontHasAreLaidOutWithoutASearch) {
    ASSERT_TRUE(QFontDatabase::families(QFontDatabase::Sinhala).isEmpty())
        << "the machine has a Sinhala font";
    const FontsTried fonts;
    for (const QString& html : {SinhalaPage(), HindiInvitation(), Welcome(12), EmojiInvitation()}) {
        QTextDocument document;
        document.setHtml(html);
        setInTheirFonts(document);
        layOut(document);
    }
    EXPECT_EQ(FontsTried::count(), 0);
    QTextDocument asReadIn;
    asReadIn.setHtml(SinhalaPage());
    layOut(asReadIn);
    EXPECT_GT(FontsTried::count(), 0);
}

} // namespace
} // namespace brv::test
