#include "WizardFixture.h"
#include "cFolderSearch.h"
#include "index/cExclusionMgr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;
using namespace brv::test;

namespace {

QStringList names(const cFolderSearch& search) {
    QStringList found;
    for (size_t i = 0; i < search.Files.size(); ++i)
        found << search.Files[i].CompletePath().mid(search.path.size() + 1);
    return found;
}

// Walks the folder and stores what it found as the folder's rows, as the wizard's preparation does.
::testing::AssertionResult ScanAndSave(WizardFixture& fx, const QString& folder, qint32 key) {
    cFolderSearch search;
    search.path = folder;
    const std::atomic_bool abort = false;
    if (!search.Search(fx.program().Exclusions(), abort))
        return ::testing::AssertionFailure() << "the walk stopped";
    QString error;
    if (!search.SaveToDB(fx.db(), key, abort, error))
        return ::testing::AssertionFailure() << error.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(FolderSearch, WalksVisibleFilesFolderFirstAndCountsSizeAlerts) {
    WizardFixture fx;
    const QString folder = fx.Folder("walk");
    WizardFixture::Write(folder + "/b.mp3");
    WizardFixture::Write(folder + "/a.mp3");
    WizardFixture::Write(folder + "/Sub/c.mp3");
    WizardFixture::Write(folder + "/.hidden/d.mp3");
    WizardFixture::Write(folder + "/.e.mp3");
    WizardFixture::Write(folder + "/~f.mp3");
    WizardFixture::Write(folder + "/Thumbs.db");
    WizardFixture::Write(folder + "/huge.avi", QByteArray(2048, 'x'));
    fx.db().exec("insert into exclusions ([name], [type], [alert]) values ('1024', 2, 1)");
    cExclusionMgr exclusions;
    ASSERT_TRUE(exclusions.Load(fx.db()));
    // A link back to a parent folder would never end.
    ASSERT_TRUE(QFile::link(folder, folder + "/Sub/loop"));

    cFolderSearch search;
    search.path = folder;
    const std::atomic_bool abort = false;
    QStringList statuses;
    ASSERT_TRUE(search.Search(exclusions, abort, [&](const QString& s) { statuses << s; }));
    EXPECT_EQ(names(search), (QStringList{"a.mp3", "b.mp3", "Sub/c.mp3"}));
    EXPECT_EQ(search.AlertCount, 1);
    EXPECT_EQ(statuses.first(), "Indexing: " + folder + "/a.mp3");
}

TEST(FolderSearch, MissingFolderGivesNothing) {
    WizardFixture fx;
    cFolderSearch search;
    search.path = fx.env.path("missing");
    const std::atomic_bool abort = false;
    EXPECT_TRUE(search.Search(fx.program().Exclusions(), abort));
    EXPECT_TRUE(search.Files.empty());
}

TEST(FolderSearch, SaveWritesUrlAddressesAndKeepsTitles) {
    WizardFixture fx;
    const QString folder = fx.Folder("links");
    WizardFixture::Write(folder + "/site.url", "[DEFAULT]\nBASEURL=http://example.test/page\n");
    WizardFixture::Write(folder + "/bare.url", "[InternetShortcut]\nURL=http://x.test\n");
    WizardFixture::Write(folder + "/song.mp3");
    WizardFixture::Write(folder + "/blank.mp3");
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 kept = fx.AddFileRow(key, folder + "/song.mp3", {{"Title", "My Song"}, {"New", 1}});
    const qint32 blank = fx.AddFileRow(key, folder + "/blank.mp3", {{"Title", "  "}});

    ASSERT_TRUE(ScanAndSave(fx, folder, key));

    const auto cargoOf = [&](const QString& name) {
        return fx.db().scalar("select cargo from files where path=?", {folder + "/" + name}).toString();
    };
    EXPECT_EQ(cargoOf("site.url"), "http://example.test/page");
    EXPECT_EQ(cargoOf("bare.url"), "<not found>");
    EXPECT_EQ(cargoOf("song.mp3"), "");
    EXPECT_EQ(fx.db().scalar("select title from files where path=?", {folder + "/site.url"}).toString(),
              "site.url");
    EXPECT_EQ(fx.Value("files", "Title", kept).toString(), "My Song");
    EXPECT_EQ(fx.Value("files", "New", kept).toInt(), 1) << "the service has not heard of it yet";
    EXPECT_EQ(fx.Value("files", "Title", blank).toString(), "blank.mp3");
    EXPECT_EQ(fx.Count("select count(*) from files where folderkey=?", {key}), 4);
}

TEST(FolderSearch, AbortedSaveWritesNothing) {
    WizardFixture fx;
    const QString folder = fx.Folder("half");
    for (int i = 0; i < 5; ++i)
        WizardFixture::Write(folder + QStringLiteral("/%1.mp3").arg(i));
    const qint32 key = fx.AddFolderRow(folder);
    cFolderSearch search;
    search.path = folder;
    std::atomic_bool abort = false;
    ASSERT_TRUE(search.Search(fx.program().Exclusions(), abort));
    abort = true;
    QString error;
    EXPECT_FALSE(search.SaveToDB(fx.db(), key, abort, error));
    EXPECT_EQ(fx.Count("select count(*) from files"), 0);
}

// A scan of a folder netcast before keeps the changes that wait for the service as the detector flagged them,
// and the detector's to send, and flags what it finds itself as the detector would have: a file whose
// recorded facts differ changed, and one back where the detector saw it vanish is new; those the wizard
// holds.
TEST(FolderSearch, SaveKeepsWaitingChangesAndFlagsWhatItFinds) {
    const struct {
        const char* name;
        // What the row says before the scan.
        const char* before;
        bool New, Changed, Renamed;
        int Version;
        bool WizardChange;
    } cases[] = {
        {"new.mp3", "[new]=1", true, false, false, 3, false},
        {"changed.mp3", "[changed]=1", false, true, false, 3, false},
        {"renamed.mp3", "[renamed]=1, [oldname]='old.mp3'", false, false, true, 3, false},
        {"back.mp3", "[deleted]=1", true, false, false, 1, true},
        {"same.mp3", "[version]=3", false, false, false, 3, true},
        {"larger.mp3", "[size]=[size]+1", false, true, false, 4, true},
        {"larger, changed before.mp3", "[size]=[size]+1, [changed]=1", false, true, false, 4, true},
        {"older.mp3", "[moddatetime]='2001-02-03T04:05:06Z'", false, true, false, 4, true},
        {"read-only.mp3", "[attributes]=[attributes]|1", false, true, false, 4, true},
        {"unrecorded.mp3", "[moddatetime]=null, [size]=0", false, false, false, 3, true},
    };
    WizardFixture fx;
    const QString folder = fx.Folder("known");
    for (const auto& c : cases)
        WizardFixture::Write(folder + "/" + c.name, "song");
    const qint32 key = fx.AddFolderRow(folder);
    ASSERT_TRUE(ScanAndSave(fx, folder, key));
    // The rows as the service has them, then each case's own.
    ASSERT_TRUE(fx.db().exec("update files set [new]=0, [changed]=0, [renamed]=0, [deleted]=0, [version]=3, "
                             "[wizardchange]=0"));
    for (const auto& c : cases)
        ASSERT_TRUE(
            fx.db().exec(QStringLiteral("update files set %1 where [filename]=?").arg(c.before), {c.name}));

    ASSERT_TRUE(ScanAndSave(fx, folder, key));
    EXPECT_EQ(fx.Count("select count(*) from files"), int(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery row =
            fx.db().query("select ifnull([new],0), ifnull([changed],0), ifnull([renamed],0), "
                          "ifnull([deleted],0), [version], [wizardchange] from files where [filename]=?",
                          {c.name});
        ASSERT_TRUE(row.next());
        EXPECT_EQ(row.value(0).toInt() != 0, c.New);
        EXPECT_EQ(row.value(1).toInt() != 0, c.Changed);
        EXPECT_EQ(row.value(2).toInt() != 0, c.Renamed);
        EXPECT_EQ(row.value(3).toInt(), 0);
        EXPECT_EQ(row.value(4).toInt(), c.Version);
        EXPECT_EQ(row.value(5).toInt() != 0, c.WizardChange);
    }
}

namespace {

// A folder netcast before whose files were moved about while no detector looked; each recorded row has a
// title and notes of its own.
struct MoveCase {
    const char* name;
    std::vector<const char*> files; // each holding its own name, all with one modification time
    const char* flags;              // what the rows say before the scan, beside the service's state
    std::function<void(const QString& root)> change;
    // Each row after the scan, by path: the file whose row it was ("-" for a new row) and its flags.
    QStringList rows;
    // The rows recorded their files' identities, as every scan now does; rows from before did not.
    bool identities = true;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

void put(const QString& path, const QByteArray& content) {
    WizardFixture::WriteAlike(path, content);
}

void move(const QString& from, const QString& to) {
    WizardFixture::Move(from, to);
}

class FolderSearchMoves : public ::testing::TestWithParam<MoveCase> {};

} // namespace

// The scan pairs what vanished with what appeared as the detector does once it looks: a moved or renamed file
// keeps its row (key, title, notes and the flags of changes that wait for the service), flagged renamed with
// its former name; anything else is new, and a row whose file is gone is left to the detector.
TEST_P(FolderSearchMoves, KeepTheirRows) {
    const MoveCase& c = GetParam();
    WizardFixture fx;
    const QString folder = fx.Folder("moved");
    for (const char* file : c.files)
        put(folder + "/" + file, file);
    const qint32 key = fx.AddFolderRow(folder);
    ASSERT_TRUE(ScanAndSave(fx, folder, key));
    ASSERT_TRUE(fx.db().exec("update files set [new]=0, [changed]=0, [renamed]=0, [deleted]=0, [version]=3, "
                             "[wizardchange]=0, [title]='Title of '||[filename], "
                             "[description]='Notes of '||[filename]"));
    if (!c.identities) {
        ASSERT_TRUE(fx.db().exec("delete from FileIdentities"));
    }
    for (const QString& flag : QString::fromLatin1(c.flags).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ASSERT_TRUE(fx.db().exec("update files set " + flag.section(QLatin1Char('@'), 1) + " where [path]=?",
                                 {folder + "/" + flag.section(QLatin1Char('@'), 0, 0)}));
    const QHash<QString, qint32> keys = [&] {
        QHash<QString, qint32> byName;
        QSqlQuery q = fx.db().query("select [filename], [key] from files");
        while (q.next())
            byName.insert(q.value(0).toString(), q.value(1).toInt());
        return byName;
    }();
    c.change(folder);

    ASSERT_TRUE(ScanAndSave(fx, folder, key));
    QStringList rows;
    QSqlQuery q =
        fx.db().query("select [path], [key], [title], [description], ifnull([new],0), ifnull([changed],0), "
                      "ifnull([renamed],0), ifnull([deleted],0), [oldname], [version], [wizardchange] from "
                      "files order by [path]");
    while (q.next()) {
        const QString title = q.value(2).toString();
        QString row = q.value(0).toString().mid(folder.size() + 1) + ' ';
        if (title.startsWith("Title of ")) {
            const QString was = title.mid(9);
            row += was;
            EXPECT_EQ(q.value(1).toInt(), keys.value(was)) << qPrintable(row);
            EXPECT_EQ(q.value(3).toString(), "Notes of " + was) << qPrintable(row);
        } else {
            row += '-';
            EXPECT_EQ(title, QFileInfo(q.value(0).toString()).fileName()) << qPrintable(row);
        }
        for (const auto& [at, flag] :
             {std::pair{4, " new"}, {5, " changed"}, {6, " renamed"}, {7, " deleted"}}) {
            if (q.value(at).toInt() != 0)
                row += flag;
        }
        if (q.value(6).toInt() != 0)
            row += " from " + q.value(8).toString();
        if (q.value(10).toInt() != 0)
            row += " held";
        rows << row;
    }
    EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(), c.rows.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderSearchMoves,
    ::testing::Values(
        MoveCase{"RenamedInPlace",
                 {"a.mp3", "bb.mp3"},
                 "",
                 [](const QString& r) { move(r + "/a.mp3", r + "/c.mp3"); },
                 {"bb.mp3 bb.mp3 held", "c.mp3 a.mp3 renamed from a.mp3 held"}},
        MoveCase{"MovedIntoASubFolder",
                 {"a.mp3", "bb.mp3", "sub/keep.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/sub/a.mp3");
                     move(r + "/bb.mp3", r + "/sub/deeper/c.mp3");
                 },
                 {"sub/a.mp3 a.mp3 renamed from a.mp3 held",
                  "sub/deeper/c.mp3 bb.mp3 renamed from bb.mp3 held", "sub/keep.mp3 keep.mp3 held"}},
        // Its name tells which of two alike files moved.
        MoveCase{"MovedToAnotherSubFolderUnderItsName",
                 {"A/w.mp3", "A/x.mp3"},
                 "",
                 [](const QString& r) {
                     QFile::remove(r + "/A/w.mp3");
                     move(r + "/A/x.mp3", r + "/B/x.mp3");
                 },
                 {"A/w.mp3 w.mp3", "B/x.mp3 x.mp3 renamed from x.mp3 held"}},
        // Alike files whose rows recorded no identity cannot be told apart: they take the recorded ones in
        // the order of their paths, each once, and the one too many is new.
        MoveCase{"AlikeFilesRenamedAndOneAdded",
                 {"a.mp3", "b.mp3"},
                 "a.mp3@[createdatetime]=null;b.mp3@[createdatetime]=null",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/d.mp3");
                     move(r + "/b.mp3", r + "/c.mp3");
                     put(r + "/e.mp3", "e.mp3");
                 },
                 {"c.mp3 a.mp3 renamed from a.mp3 held", "d.mp3 b.mp3 renamed from b.mp3 held",
                  "e.mp3 - new held"},
                 false},
        MoveCase{"RenamedBesideANewFile",
                 {"a.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/c.mp3");
                     put(r + "/b.mp3", "b, larger");
                 },
                 {"b.mp3 - new held", "c.mp3 a.mp3 renamed from a.mp3 held"}},
        // A file renamed over a recorded name whose file is gone (an editor's save through a temporary file)
        // is that name's row changed, and the row of the name it left goes, as the detector finds them:
        // flagged deleted where the service has it, at once where it never heard of it.
        MoveCase{"RenamedOntoTheNameOfAnotherGone",
                 {"a.mp3", "bb.mp3"},
                 "",
                 [](const QString& r) {
                     QFile::remove(r + "/bb.mp3");
                     move(r + "/a.mp3", r + "/bb.mp3");
                 },
                 {"a.mp3 a.mp3 deleted held", "bb.mp3 bb.mp3 changed held"}},
        MoveCase{"SavedThroughATemporaryFileNeverSent",
                 {"a.mp3", "a.tmp.mp3"},
                 "a.tmp.mp3@[new]=1",
                 [](const QString& r) {
                     ASSERT_EQ(::rename(QFile::encodeName(r + "/a.tmp.mp3"), QFile::encodeName(r + "/a.mp3")),
                               0);
                 },
                 {"a.mp3 a.mp3 changed held"}},
        MoveCase{"WaitingChangesGoWithTheRow",
                 {"n.mp3", "cc.mp3", "rrr.mp3"},
                 "n.mp3@[new]=1;cc.mp3@[changed]=1;rrr.mp3@[renamed]=1, [oldname]='q.mp3'",
                 [](const QString& r) {
                     move(r + "/n.mp3", r + "/n2.mp3");
                     move(r + "/cc.mp3", r + "/cc2.mp3");
                     move(r + "/rrr.mp3", r + "/rrr2.mp3");
                 },
                 {"cc2.mp3 cc.mp3 changed renamed from cc.mp3 held",
                  "n2.mp3 n.mp3 new renamed from n.mp3 held", "rrr2.mp3 rrr.mp3 renamed from rrr.mp3 held"}},
        // A row flagged deleted, or one that recorded no facts, the detector does not look for.
        MoveCase{"RowsTheDetectorDoesNotLookFor",
                 {"d.mp3", "u.mp3"},
                 "d.mp3@[deleted]=1;u.mp3@[moddatetime]=null",
                 [](const QString& r) {
                     move(r + "/d.mp3", r + "/d2.mp3");
                     move(r + "/u.mp3", r + "/u2.mp3");
                 },
                 {"d.mp3 d.mp3 deleted", "d2.mp3 - new held", "u.mp3 u.mp3", "u2.mp3 - new held"}},
        // The file itself tells, where its name and facts would mislead.
        MoveCase{"RenamedWithANewFileAtTheOldName",
                 {"a.mp3", "bb.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/c.mp3");
                     put(r + "/a.mp3", "a.mp3");
                 },
                 {"a.mp3 - new held", "bb.mp3 bb.mp3 held", "c.mp3 a.mp3 renamed from a.mp3 held"}},
        MoveCase{"TwinsSwappedThroughATemporaryName",
                 {"a.mp3", "b.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/t.mp3");
                     move(r + "/b.mp3", r + "/a.mp3");
                     move(r + "/t.mp3", r + "/b.mp3");
                 },
                 {"a.mp3 b.mp3 renamed from b.mp3 held", "b.mp3 a.mp3 renamed from a.mp3 held"}},
        MoveCase{"TwinsRenamedCrosswise",
                 {"a.mp3", "b.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/a.mp3", r + "/d.mp3");
                     move(r + "/b.mp3", r + "/c.mp3");
                 },
                 {"c.mp3 b.mp3 renamed from b.mp3 held", "d.mp3 a.mp3 renamed from a.mp3 held"}},
        MoveCase{"TwinsMovedAcrossSubFolders",
                 {"A/x.mp3", "B/y.mp3"},
                 "",
                 [](const QString& r) {
                     move(r + "/A/x.mp3", r + "/B/t.mp3");
                     move(r + "/B/y.mp3", r + "/A/x.mp3");
                     move(r + "/B/t.mp3", r + "/B/y.mp3");
                 },
                 {"A/x.mp3 y.mp3 renamed from y.mp3 held", "B/y.mp3 x.mp3 renamed from x.mp3 held"}},
        MoveCase{"HardLinkWhoseFirstNameWent",
                 {"a.mp3", "bb.mp3"},
                 "",
                 [](const QString& r) {
                     ASSERT_EQ(::link(QFile::encodeName(r + "/a.mp3"), QFile::encodeName(r + "/c.mp3")), 0);
                     ASSERT_TRUE(QFile::remove(r + "/a.mp3"));
                 },
                 {"bb.mp3 bb.mp3 held", "c.mp3 a.mp3 renamed from a.mp3 held"}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });
