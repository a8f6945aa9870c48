/*
 * Checks the media text helpers against the fixture's database. Typography cleaning turns
 * word-processor punctuation into plain ASCII and leaves other non-ASCII letters as they are.
 * Saving a title and description keeps the typed text in empty columns but trims it where the row
 * already held text. Excluding a file records its uppercased name once, yet leaves a detector
 * semaphore on every call. Path and name lookups by key give an empty string when no row has that
 * key.
 */
#include "MediaTexts.h"

#include "WizardFixture.h"

#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

TEST(MediaTexts, CleanTypographyReplacesWordProcessorCharacters) {
    const std::pair<QString, QString> cases[] = {
        {u"\u201CQuoted\u201D"_qs, "\"Quoted\""},
        {u"It\u2019s \u2018fine\u2019"_qs, "It's 'fine'"},
        {u"Wait\u2026"_qs, "Wait..."},
        {u"a\u02C6b\u02DCc"_qs, "a^b~c"},
        {u"\u2022item"_qs, " o item"},
        {u"1\u20132\u20143"_qs, "1-2-3"},
        {u"Brand\u2122"_qs, "Brand(tm)"},
        {u"\u2039x\u203A"_qs, "<x>"},
        {u"plain \u00E9t\u00E9"_qs, u"plain \u00E9t\u00E9"_qs},
    };
    for (const auto& [typed, plain] : cases)
        EXPECT_EQ(CleanTypography(typed), plain) << typed.toStdString();
}

TEST(MediaTexts, SaveTitleAndDescriptionKeepsTextOfNullColumnsAsTyped) {
    WizardFixture fx;
    const qint32 folder = fx.AddFolderRow(fx.Folder("t"));
    const qint32 fresh = fx.AddFileRow(folder, "/x/a.mp3");
    // This row starts with text in both columns, unlike fresh, whose columns start null.
    const qint32 stored = fx.AddFileRow(folder, "/x/b.mp3", {{"Title", "Old"}, {"Description", "Same"}});
    SaveTitleAndDescription(fx.db(), "New", "  spaced  ", fresh);
    SaveTitleAndDescription(fx.db(), "Other", " Same ", stored);
    EXPECT_EQ(fx.Value("files", "Title", fresh).toString(), "New");
    EXPECT_EQ(fx.Value("files", "Description", fresh).toString(), "  spaced  ");
    EXPECT_EQ(fx.Value("files", "Title", stored).toString(), "Other");
    EXPECT_EQ(fx.Value("files", "Description", stored).toString(), "Same");
    // A value that differs from the stored "Same" is trimmed too, so trimming follows from the
    // column already holding text, not from the value being unchanged.
    SaveTitleAndDescription(fx.db(), "Other", " Changed ", stored);
    EXPECT_EQ(fx.Value("files", "Description", stored).toString(), "Changed");
}

TEST(MediaTexts, ExcludeFileAddsTheNameOnceAndTellsTheDetectorEachTime) {
    WizardFixture fx;
    const qint32 folder = fx.AddFolderRow(fx.Folder("t"));
    const qint32 file = fx.AddFileRow(folder, "/x/Promo.mp3");
    const int before = fx.Count("select count(*) from exclusions");
    ExcludeFileByKey(fx.program(), file);
    EXPECT_EQ(fx.Count("select count(*) from exclusions where name='PROMO.MP3' and custom<>0"), 1);
    // The first call's semaphore is removed, so the final single-entry list proves the second call
    // wrote it again while adding no second exclusion row.
    QFile::remove(cWorkFolder().SemaphorePath() + QStringLiteral("/~~REFRESHEX#%1.BRV").arg(file));
    ExcludeFileByKey(fx.program(), file);
    EXPECT_EQ(fx.Count("select count(*) from exclusions"), before + 1);
    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~REFRESHEX#%1.BRV").arg(file)});
}

TEST(MediaTexts, FilePathAndNameByKey) {
    WizardFixture fx;
    const qint32 file = fx.AddFileRow(1, "/x/a.mp3");
    EXPECT_EQ(FilePathByKey(fx.db(), file), "/x/a.mp3");
    EXPECT_EQ(FileNameByKey(fx.db(), file), "a.mp3");
    // Key 999 has no row, and both lookups answer an empty string.
    EXPECT_EQ(FilePathByKey(fx.db(), 999), "");
    EXPECT_EQ(FileNameByKey(fx.db(), 999), "");
}
