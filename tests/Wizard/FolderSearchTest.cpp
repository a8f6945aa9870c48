#include "WizardFixture.h"
#include "cFolderSearch.h"
#include "index/cExclusionMgr.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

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
