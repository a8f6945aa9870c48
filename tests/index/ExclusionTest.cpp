/*
 * Tests cExclusionMgr, which loads exclusion rules from the exclusions table of a database in the
 * work folder and judges file paths against them. IsExcluded looks at a path on disk while
 * IsExcludedListed is handed a size already known; both set AlertLast from the outcome, and
 * expectEach checks each case through both. Type 2 rules compare sizes, names are upper-cased, and
 * rules added in memory are dropped by the next Load.
 */
#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

class ExclusionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // A media/.cache folder is made so one case can place a file inside a dot-folder.
        db = OpenDatabase(folders.PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(env.path("media/.cache")));
    }

    // A file of that size; large ones are sparse.
    QString makeFile(const QString& name, qint64 size = 10) {
        const QString path = env.path(QStringLiteral("media/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    void addRule(const QVariant& name, const QVariant& type, const QVariant& alert) {
        ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [alert]) values (?, ?, ?)",
                             {name, type, alert}))
            << db->lastError().toStdString();
    }

    struct Case {
        const char* name;
        qint64 size;
        bool excluded;
        bool alert;
    };
    void expectEach(cExclusionMgr& rules, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A negative size means no file is made, so the path points at nothing on disk.
            const QString path = c.size < 0 ? env.path(QStringLiteral("media/") + c.name)
                                            : makeFile(QString::fromUtf8(c.name), c.size);
            EXPECT_EQ(rules.IsExcluded(path), c.excluded);
            EXPECT_EQ(rules.AlertLast, c.alert);
            // A listed file is judged alike without the disk being asked again.
            if (c.size >= 0) {
                EXPECT_EQ(rules.IsExcludedListed(path, c.size), c.excluded);
                EXPECT_EQ(rules.AlertLast, c.alert);
            }
        }
    }

    test::TestEnvironment env;
    cWorkFolder folders;
    std::unique_ptr<DbConnection> db;
};

} // namespace

TEST_F(ExclusionTest, DefaultRules) {
    cExclusionMgr rules;
    ASSERT_TRUE(rules.Load(*db));
    ASSERT_EQ(rules.Exclusions.size(), 8);
    // Over 4000000000 bytes is excluded with an alert, exactly that is not; fixed names match
    // case-insensitively only as whole names, so thumbs.db.old passes; a leading dot excludes a
    // file but not a dot-folder's contents; a zero-byte ~draft.doc and a missing file are excluded
    // too.
    expectEach(rules, {
                          {"big.avi", 4000000001, true, true},
                          {"song.mp3", 10, false, false},
                          {"exact.avi", 4000000000, false, false},
                          {"Thumbs.db", 10, true, false},
                          {"desktop.ini", 10, true, false},
                          {"~~zeviv.ico", 10, true, false},
                          {"config.sys", 10, true, false},
                          {"Autoexec.Bat", 10, true, false},
                          {"a.tmp", 10, true, false},
                          {"B.TMP", 10, true, false},
                          {"a.tmp.bak", 10, false, false},
                          {"thumbs.db.old", 10, false, false},
                          {".hidden.mp3", 10, true, false},
                          {".cache/inside.mp3", 10, false, false},
                          {"~~TRIGGER.BRV", 10, true, false},
                          {"~draft.doc", 0, true, false},
                          {"missing.mp3", -1, true, false},
                      });
}

TEST_F(ExclusionTest, CustomRules) {
    addRule("100", 2, 0);
    addRule("*.mp3", 0, 1);
    addRule("song.mp3", 0, 0);
    addRule("notes.txt", 1, 1);
    // Null type and alert load as 0 and false, and the padded name is trimmed.
    addRule(" ABC*.Log ", QVariant(), QVariant());
    addRule("*", 0, 0);
    // Names are upper-cased as Qt does it, beyond ASCII too.
    addRule("STRASSE.TXT", 0, 1);
    cExclusionMgr rules;
    ASSERT_TRUE(rules.Load(*db));
    // A size equal to the 100-byte limit passes; 101 is excluded. song.mp3 matches both *.mp3 with
    // alert and its exact rule without, and is expected with the alert.
    expectEach(rules, {
                          {"at-limit.avi", 100, false, false},
                          {"over-limit.avi", 101, true, false},
                          {"song.mp3", 10, true, true},
                          {"notes.txt", 10, false, false},
                          {"x.log", 10, true, false},
                          {"noextension", 10, true, false},
                          {"clip.avi", 10, false, false},
                          {"stra\u00dfe.txt", 10, true, true},
                          {"stra\u00dfe2.txt", 10, false, false},
                      });
    // After a match, a file that matches nothing clears AlertLast.
    EXPECT_TRUE(rules.IsExcluded(makeFile("song.mp3")));
    EXPECT_TRUE(rules.AlertLast);
    EXPECT_FALSE(rules.IsExcluded(makeFile("clip.avi")));
    EXPECT_FALSE(rules.AlertLast);
}

// A limit that reads as no number counts every file as reaching it, so all three are excluded;
// song.mp3 takes its exact rule, added first, without alert, while clip.avi and a.doc get the size
// rule's alert.
TEST_F(ExclusionTest, SizeLimitThatIsNoNumberExcludesEveryFileReachingIt) {
    ASSERT_TRUE(db->exec("delete from exclusions"));
    addRule("song.mp3", 0, 0);
    addRule("four GB", 2, 1);
    addRule("*.avi", 0, 0);
    cExclusionMgr rules;
    ASSERT_TRUE(rules.Load(*db));
    expectEach(rules,
               {{"song.mp3", 10, true, false}, {"clip.avi", 10, true, true}, {"a.doc", 10, true, true}});
}

TEST_F(ExclusionTest, SizeLimitsReadInEveryFormOfANumber) {
    // Traced: 1e2 reads as 100, 1,000 as 1000, 2.5 as 2, and spaces, leading zeros and a plus sign
    // are accepted.
    const struct {
        const char* name;
        qint64 limit;
    } cases[] = {{"100", 100},
                 {"0100", 100},
                 {" 100 ", 100},
                 {"1e2", 100},
                 {"1,000", 1000},
                 {"+7", 7},
                 {"2.5", 2},
                 {"999999999999999", 999999999999999},
                 {"4000000000", 4000000000},
                 {"1000000000000000", 1000000000000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cExclusion rule;
        rule.nType = cExclusion::SizeRule;
        rule.Name = QString::fromLatin1(c.name);
        EXPECT_FALSE(rule.IsExcludedKnown(u"A.AVI", c.limit));
        EXPECT_TRUE(rule.IsExcludedKnown(u"A.AVI", c.limit + 1));
    }
}

TEST_F(ExclusionTest, LoadedValues) {
    ASSERT_TRUE(db->exec("delete from exclusions"));
    ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [folderkey], [alert], [custom]) "
                         "values (' mixed.Case ', null, null, null, null)"));
    ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [folderkey], [alert], [custom]) "
                         "values ('5', 2, 7, -1, 1)"));
    cExclusionMgr rules;
    // Load drops this in-memory rule, leaving just the two table rows.
    rules.Add("memory.doc");
    ASSERT_TRUE(rules.Load(*db));
    ASSERT_EQ(rules.Exclusions.size(), 2);
    const cExclusion& a = rules.Exclusions[0];
    const cExclusion& b = rules.Exclusions[1];
    // Names are trimmed and upper-cased, nulls become 0 or false, an alert of -1 counts as set,
    // and keys are consecutive.
    EXPECT_EQ(a.Name, "MIXED.CASE");
    EXPECT_EQ(a.nType, 0);
    EXPECT_EQ(a.FolderKey, 0);
    EXPECT_FALSE(a.Alert);
    EXPECT_FALSE(a.Custom);
    EXPECT_EQ(b.Key, a.Key + 1);
    EXPECT_EQ(b.nType, 2);
    EXPECT_EQ(b.FolderKey, 7);
    EXPECT_TRUE(b.Alert);
    EXPECT_TRUE(b.Custom);

    // A row without a name stops the load; the rules read before it stay.
    ASSERT_TRUE(db->exec("insert into exclusions ([name]) values (null)"));
    EXPECT_FALSE(rules.Load(*db));
    EXPECT_EQ(rules.Exclusions.size(), 2);
    ASSERT_TRUE(db->exec("drop table exclusions"));
    EXPECT_FALSE(rules.Load(*db));
    EXPECT_TRUE(rules.Exclusions.isEmpty());
}

TEST_F(ExclusionTest, AddedRulesLiveInMemoryOnly) {
    addRule("REPORT.DOC", 0, 0);
    cExclusionMgr rules;
    ASSERT_TRUE(rules.Load(*db));
    // REPORT.DOC is already loaded, so the count stays at 9, eight defaults plus one; a second
    // new.doc is also ignored, and added rules get key -1, Custom set, no alert and type 0.
    rules.Add("report.doc");
    EXPECT_EQ(rules.Exclusions.size(), 9);

    rules.Add("new.doc");
    rules.Add("new.doc");
    rules.Add(" other.doc ");
    ASSERT_EQ(rules.Exclusions.size(), 11);
    EXPECT_EQ(rules.Exclusions[9].Name, "NEW.DOC");
    const cExclusion& added = rules.Exclusions.last();
    EXPECT_EQ(added.Key, -1);
    EXPECT_EQ(added.Name, "OTHER.DOC");
    EXPECT_TRUE(added.Custom);
    EXPECT_FALSE(added.Alert);
    EXPECT_EQ(added.nType, 0);
    EXPECT_TRUE(rules.IsExcluded(makeFile("New.Doc")));

    // Reloading discards the in-memory rules, so New.Doc is no longer excluded.
    ASSERT_TRUE(rules.Load(*db));
    EXPECT_EQ(rules.Exclusions.size(), 9);
    EXPECT_FALSE(rules.IsExcluded(makeFile("New.Doc")));
}
