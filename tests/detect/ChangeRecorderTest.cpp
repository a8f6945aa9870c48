#include "ChangeRecorder.h"

#include "FileLister.h"
#include "TestEnvironment.h"
#include "cNewItems.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;

namespace {

class ChangeRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(env.path("db"), error);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("insert into folders ([Folder]) values (?)", {root.left(root.size() - 1)}));
        ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [alert]) values ('*.BAD', 0, 1)"));
        ASSERT_TRUE(exclusions.Load(*db));
        QDir().mkpath(root);
        recorderPtr = std::make_unique<ChangeRecorder>(*db, env.path("sem"), exclusions, newItems, exAlerts,
                                                       [this](const QString& name) { semaphores << name; });
    }

    cChangedFile file(const QString& relative, qint64 size = 10) {
        const QString full = root + relative;
        test::TestEnvironment::writeFile(full, QByteArray(int(size), 'x'));
        cChangedFile c;
        c.FolderKey = 1;
        c.Name = full.mid(full.lastIndexOf('/') + 1);
        c.path = full.left(full.lastIndexOf('/') + 1);
        c.CompleteName = full;
        c.Size = size;
        c.LastModified = 1700000000;
        c.Attr = AttrArchive;
        return c;
    }

    // The record of a file renamed from a former name in the same folder.
    cChangedFile renamed(const QString& relative, const QString& oldName) {
        cChangedFile c = file(relative);
        c.Renamed = true;
        c.OldName = oldName;
        c.OldPath = c.path;
        return c;
    }

    // The row of a path as "column=value" texts for the columns asked for.
    QStringList row(const QString& relative, const QStringList& columns) {
        QSqlQuery q = db->query("select * from files where [path]=?", {root + relative});
        if (!q.next())
            return {"no row"};
        QStringList out;
        for (const QString& c : columns)
            out << c + "=" + q.value(c).toString();
        return out;
    }

    test::TestEnvironment env;
    const QString root = env.path("media/");
    std::unique_ptr<DbConnection> db;
    cExclusionMgr exclusions;
    cNewItems newItems;
    qint32 exAlerts = 0;
    QStringList semaphores;
    std::unique_ptr<ChangeRecorder> recorderPtr;
    ChangeRecorder& recorder() { return *recorderPtr; }
};

} // namespace

TEST_F(ChangeRecorderTest, NewFileGetsARowAndJoinsNewItems) {
    cChangedFile c = file("song.mp3");
    c.IsNew = true;
    recorder().RecordChange(c);
    EXPECT_EQ(row("song.mp3",
                  {"key", "New", "Changed", "Deleted", "Version", "Title", "Filename", "Size", "UserKey"}),
              QStringList({"key=1", "New=1", "Changed=0", "Deleted=0", "Version=1", "Title=song",
                           "Filename=song.mp3", "Size=10", "UserKey=1"}));
    EXPECT_TRUE(row("song.mp3", {"Cargo"}).first() == "Cargo=");
    EXPECT_EQ(row("song.mp3", {"ModDateTime"}).first(), "ModDateTime=2023-11-14T22:13:20Z");
    EXPECT_EQ(newItems.GetList(), "1");
}

// Records commit without waiting for the disk; the connection's other writes go on waiting for it.
TEST_F(ChangeRecorderTest, OnlyRecordsCommitWithoutWaitingForTheDisk) {
    ASSERT_TRUE(db->exec("PRAGMA synchronous=EXTRA"));
    cChangedFile c = file("song.mp3");
    c.IsNew = true;
    ASSERT_TRUE(recorder().RecordChange(c));
    EXPECT_EQ(db->scalar("PRAGMA synchronous").toInt(), 3);
}

TEST_F(ChangeRecorderTest, ExclusionsAndAlerts) {
    for (const char* name : {"~temp.mp3", "clip.bad", "sub/other.BAD"}) {
        cChangedFile c = file(name);
        c.IsNew = true;
        recorder().RecordChange(c);
    }
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 0);
    EXPECT_EQ(exAlerts, 2);
    EXPECT_EQ(newItems.GetList(), "");
}

TEST_F(ChangeRecorderTest, NewFileRevivesADeletedRow) {
    cChangedFile c = file("a.mp3");
    c.IsNew = true;
    recorder().RecordChange(c);
    ASSERT_TRUE(db->exec("update files set [New]=0"));
    cChangedFile gone = c;
    gone.IsNew = false;
    gone.Deleted = true;
    recorder().RecordChange(gone);
    EXPECT_EQ(row("a.mp3", {"Deleted", "New"}), QStringList({"Deleted=1", "New=0"}));
    EXPECT_EQ(newItems.GetList(), "");
    ASSERT_TRUE(db->exec("update files set [Version]=5"));
    recorder().RecordChange(c);
    EXPECT_EQ(row("a.mp3", {"key", "Deleted", "New", "Version"}),
              QStringList({"key=1", "Deleted=0", "New=1", "Version=1"}));
    EXPECT_EQ(newItems.GetList(), "1");
}

TEST_F(ChangeRecorderTest, ChangedFiles) {
    cChangedFile c = file("a.mp3");
    recorder().RecordChange(c);
    EXPECT_EQ(row("a.mp3", {"New", "Changed", "Version"}), QStringList({"New=1", "Changed=1", "Version=2"}));
    EXPECT_EQ(newItems.GetList(), "");

    ASSERT_TRUE(db->exec("update files set [New]=0, [Changed]=0, [Title]='Edited', [Version]=NULL"));
    c.Size = 20;
    recorder().RecordChange(c);
    EXPECT_EQ(row("a.mp3", {"New", "Changed", "Version", "Title", "Size"}),
              QStringList({"New=0", "Changed=1", "Version=1", "Title=a", "Size=20"}));
}

// A file renamed before it was sent is still new: it goes to the service as new, under its new name.
TEST_F(ChangeRecorderTest, RenameInASubFolderAndBetweenFolders) {
    cChangedFile c = file("Sub/a.jpg");
    c.IsNew = true;
    recorder().RecordChange(c);
    recorder().RecordChange(renamed("Sub/b.jpg", "a.jpg"));
    EXPECT_EQ(row("Sub/b.jpg", {"key", "Filename", "OldName", "Renamed", "New", "Version"}),
              QStringList({"key=1", "Filename=b.jpg", "OldName=a.jpg", "Renamed=1", "New=1", "Version=1"}));

    cChangedFile moved = file("Other/b.jpg");
    moved.Renamed = true;
    moved.OldName = "b.jpg";
    moved.OldPath = root + "Sub/";
    recorder().RecordChange(moved);
    EXPECT_EQ(row("Other/b.jpg", {"key", "OldName"}), QStringList({"key=1", "OldName=b.jpg"}));
}

TEST_F(ChangeRecorderTest, ShortcutsAndSemaphores) {
    cChangedFile link = file("site.url");
    test::TestEnvironment::writeFile(link.CompleteName, "[InternetShortcut]\r\nURL=http://x.test/\r\n");
    link.IsNew = true;
    recorder().RecordChange(link);
    EXPECT_EQ(row("site.url", {"Title", "Cargo"}), QStringList({"Title=site", "Cargo=<not found>"}));

    cChangedFile semaphore;
    semaphore.path = env.path("sem/");
    semaphore.Name = "~~ADDFOLDER#4.BRV";
    semaphore.IsNew = true;
    recorder().RecordChange(semaphore);
    semaphore.IsNew = false;
    semaphore.Deleted = true;
    recorder().RecordChange(semaphore);
    EXPECT_EQ(semaphores, QStringList{"~~ADDFOLDER#4.BRV"});
}

TEST_F(ChangeRecorderTest, NothingWithoutAFolderRow) {
    cChangedFile c = file("a.mp3");
    c.IsNew = true;
    c.FolderKey = 9;
    recorder().RecordChange(c);
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 0);
}

TEST(ShortcutField, TitlesAndCargo) {
    test::TestEnvironment env;
    const QString link = env.path("My Site.URL");
    test::TestEnvironment::writeFile(link, "[DEFAULT]\r\nBASEURL=http://site.test/\r\n");
    EXPECT_EQ(ChangeRecorder::GetShortcutField(link, "TITLE"), "My Site");
    EXPECT_EQ(ChangeRecorder::GetShortcutField(link, "CARGO"), "http://site.test/");
    EXPECT_EQ(ChangeRecorder::GetShortcutField(env.path("a.b.mp3"), "TITLE"), "a.b");
    EXPECT_EQ(ChangeRecorder::GetShortcutField(env.path("a.mp3"), "CARGO"), "");
    EXPECT_EQ(ChangeRecorder::GetShortcutField(link, "OTHER"), "");
}

// A rename whose former row is missing records the file as new, so it is not left without a row.
TEST_F(ChangeRecorderTest, RenameWithoutItsFormerRowRecordsTheFileAsNew) {
    EXPECT_TRUE(recorder().RecordChange(renamed("b.jpg", "never recorded.jpg")));
    EXPECT_EQ(row("b.jpg", {"Filename", "New", "Renamed"}),
              QStringList({"Filename=b.jpg", "New=1", "Renamed=0"}));
    EXPECT_EQ(newItems.Items().size(), 1);
}

TEST_F(ChangeRecorderTest, RenameTheWizardsScanRecordedFirstKeepsTheRow) {
    cChangedFile c = file("a.jpg");
    c.IsNew = true;
    recorder().RecordChange(c);
    // The scan has carried the row to the new name, with the user's title, before the detector's record.
    ASSERT_TRUE(db->exec("update files set [OldName]=[Filename], [Filename]='b.jpg', [Path]=?, [Title]=?, "
                         "[New]=0, [Renamed]=1, [WizardChange]=1",
                         {root + "b.jpg", "My own title"}));
    EXPECT_TRUE(recorder().RecordChange(renamed("b.jpg", "a.jpg")));
    EXPECT_EQ(row("b.jpg", {"key", "Title", "OldName", "Renamed", "New", "WizardChange"}),
              QStringList(
                  {"key=1", "Title=My own title", "OldName=a.jpg", "Renamed=1", "New=0", "WizardChange=1"}));
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 1);
}

// A batch stops at the record whose statement fails: what came before is kept, that record and the ones
// after it are left for a later try, and only kept rows are offered.
TEST_F(ChangeRecorderTest, BatchStopsAtAFailedStatementAndKeepsWhatCameBefore) {
    ASSERT_TRUE(db->exec("create trigger refuse before insert on files when new.Filename='two.mp3' "
                         "begin select raise(abort, 'refused'); end"));
    std::vector<cChangedFile> batch;
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
        batch.push_back(file(name));
        batch.back().IsNew = true;
    }
    EXPECT_EQ(recorder().RecordChanges(batch), 1u);
    EXPECT_EQ(row("two.mp3", {"key"}), QStringList{"no row"});
    EXPECT_EQ(row("three.mp3", {"key"}), QStringList{"no row"});
    EXPECT_EQ(newItems.Items().size(), 1);

    ASSERT_TRUE(db->exec("drop trigger refuse"));
    EXPECT_EQ(recorder().RecordChanges({batch[1], batch[2]}), 2u);
    EXPECT_EQ(newItems.Items().size(), 3);
}

// Records applied late, when their file has gone again: a recorded file is still moved or updated, so its row
// never stays behind on a path that no longer exists; a file without a row gets none.
TEST_F(ChangeRecorderTest, RecordsWhoseFileHasGoneSinceStillMoveTheirRow) {
    cChangedFile a = file("a.mp4");
    a.IsNew = true;
    recorder().RecordChange(a);
    const cChangedFile first = renamed("b.mp4", "a.mp4");
    const cChangedFile second = renamed("c.mp4", "b.mp4");
    cChangedFile changed = second;
    changed.Renamed = false;
    changed.Size = 30;
    const cChangedFile stranger = renamed("never recorded.mp4", "nowhere.mp4");
    const cChangedFile unknownChange = file("unknown.mp4");
    for (const cChangedFile* gone : {&first, &second, &stranger, &unknownChange})
        QFile::remove(gone->CompleteName);

    EXPECT_EQ(recorder().RecordChanges({first, second, changed, stranger, unknownChange}), 5u);
    EXPECT_EQ(row("c.mp4", {"key", "Renamed", "Changed", "Size", "Deleted"}),
              QStringList({"key=1", "Renamed=0", "Changed=1", "Size=30", "Deleted=0"}));
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 1);
    EXPECT_EQ(newItems.GetList(), "1");
}

// A file renamed to a name the rules keep out is gone from the channel under its former name.
TEST_F(ChangeRecorderTest, RenameToAnExcludedNameDeletesTheFormerRow) {
    cChangedFile a = file("a.mp4");
    a.IsNew = true;
    recorder().RecordChange(a);
    ASSERT_TRUE(db->exec("update files set [New]=0"));
    EXPECT_TRUE(recorder().RecordChange(renamed("a.bad", "a.mp4")));
    EXPECT_EQ(row("a.mp4", {"Deleted", "New"}), QStringList({"Deleted=1", "New=0"}));
    EXPECT_EQ(row("a.bad", {"key"}), QStringList{"no row"});
    EXPECT_EQ(exAlerts, 1);
    EXPECT_EQ(newItems.GetList(), "");
}

// What waits for the service stays through a rename: a change not sent yet goes with the new name.
TEST_F(ChangeRecorderTest, RenameKeepsAChangeThatWaits) {
    cChangedFile a = file("a.mp3");
    a.IsNew = true;
    recorder().RecordChange(a);
    ASSERT_TRUE(db->exec("update files set [New]=0"));
    cChangedFile grown = file("a.mp3", 53);
    recorder().RecordChange(grown);
    recorder().RecordChange(renamed("b.mp3", "a.mp3"));
    EXPECT_EQ(row("b.mp3", {"key", "New", "Changed", "Renamed", "Version", "Size"}),
              QStringList({"key=1", "New=0", "Changed=1", "Renamed=1", "Version=2", "Size=53"}));
}

namespace {

FileIdentity identity(quint64 inode) {
    return {42, inode, 7};
}

} // namespace

// Two files that swapped names in one check: each rename finds its own row by the file it recorded, though
// the first leaves two rows at one path until the second.
TEST_F(ChangeRecorderTest, SwappedNamesEachKeepTheirRow) {
    for (const auto& [name, inode] : {std::pair{"a.mp3", 1}, std::pair{"b.mp3", 2}}) {
        cChangedFile c = file(name);
        c.IsNew = true;
        c.Identity = identity(quint64(inode));
        recorder().RecordChange(c);
    }
    ASSERT_TRUE(db->exec("update files set [New]=0, [Title]=[Filename]"));
    cChangedFile aToB = renamed("b.mp3", "a.mp3");
    aToB.Identity = identity(1);
    cChangedFile bToA = renamed("a.mp3", "b.mp3");
    bToA.Identity = identity(2);
    EXPECT_EQ(recorder().RecordChanges({aToB, bToA}), 2u);
    EXPECT_EQ(row("a.mp3", {"key", "Title", "Renamed"}), QStringList({"key=2", "Title=b.mp3", "Renamed=1"}));
    EXPECT_EQ(row("b.mp3", {"key", "Title", "Renamed"}), QStringList({"key=1", "Title=a.mp3", "Renamed=1"}));
}

// A file given a second name (a hard link) whose first name goes: the first row, which the service has,
// takes the second name; the second's row, which the service never heard of, goes.
TEST_F(ChangeRecorderTest, HardLinkWhoseFirstNameGoesKeepsTheFirstRow) {
    cChangedFile first = file("a.mp3");
    first.IsNew = true;
    first.Identity = identity(1);
    recorder().RecordChange(first);
    ASSERT_TRUE(db->exec("update files set [New]=0, [Title]='Harbour'"));
    cChangedFile second = file("b.mp3");
    second.IsNew = true;
    second.Identity = identity(1);
    recorder().RecordChange(second);
    EXPECT_EQ(newItems.GetList(), "1;2");

    cChangedFile kept = renamed("b.mp3", "a.mp3");
    kept.Identity = identity(1);
    EXPECT_TRUE(recorder().RecordChange(kept));
    EXPECT_EQ(row("b.mp3", {"key", "Title", "New", "Renamed"}),
              QStringList({"key=1", "Title=Harbour", "New=0", "Renamed=1"}));
    EXPECT_EQ(db->scalar("select count(*) from files").toInt(), 1);
    EXPECT_EQ(db->scalar("select count(*) from FileIdentities").toInt(), 1);
    EXPECT_EQ(newItems.GetList(), "1");
}

namespace {

// The identity of the file at the path, as the listing gives it.
FileIdentity identityOnDisk(const QString& path) {
    ListedFile file;
    EXPECT_TRUE(FileLister::stat(path, file)) << path.toStdString();
    return {file.device, file.inode, file.createdNanoseconds};
}

} // namespace

// A file with two names whose rows both record it (a hard link), each sent and titled: a name that goes takes
// only its own row, unless it is the name the service knew the file by first, whose row then takes the name
// that stays. Where no name stays, each goes with its row.
TEST_F(ChangeRecorderTest, NameOfAFileWithTwoTakesOnlyItsOwnRow) {
    struct Case {
        const char* name;
        QStringList removed;
        QStringList rows; // key, path, Deleted, Renamed, Title
    };
    const std::vector<Case> cases = {
        {"TheSecondNameGoes", {"b.mp3"}, {"1 a.mp3 0 0 First", "2 b.mp3 1 0 Second"}},
        {"TheFirstNameGoes", {"a.mp3"}, {"1 b.mp3 0 1 First", "2 b.mp3 1 0 Second"}},
        {"BothGo", {"a.mp3", "b.mp3"}, {"1 a.mp3 1 0 First", "2 b.mp3 1 0 Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->exec("delete from files"));
        ASSERT_TRUE(db->exec("delete from sqlite_sequence where [name]='Files'"));
        for (const char* name : {"a.mp3", "b.mp3"})
            QFile::remove(root + name);
        cChangedFile a = file("a.mp3");
        ASSERT_EQ(::link(QFile::encodeName(root + "a.mp3"), QFile::encodeName(root + "b.mp3")), 0);
        for (const auto& [name, title] : {std::pair{"a.mp3", "First"}, std::pair{"b.mp3", "Second"}}) {
            cChangedFile made = a;
            made.Name = name;
            made.CompleteName = root + name;
            made.IsNew = true;
            made.Identity = identityOnDisk(made.CompleteName);
            ASSERT_TRUE(recorder().RecordChange(made));
            ASSERT_TRUE(
                db->exec("update files set [New]=0, [Title]=? where [path]=?", {title, made.CompleteName}));
        }
        std::vector<cChangedFile> gone;
        for (const QString& name : c.removed) {
            cChangedFile vanished = a;
            vanished.Name = name;
            vanished.CompleteName = root + name;
            vanished.Identity = identityOnDisk(vanished.CompleteName);
            vanished.Deleted = true;
            gone.push_back(vanished);
        }
        for (const QString& name : c.removed)
            ASSERT_TRUE(QFile::remove(root + name));
        EXPECT_EQ(recorder().RecordChanges(gone), gone.size());
        QStringList rows;
        QSqlQuery q =
            db->query("select [key], [path], [Deleted], [Renamed], [Title] from files order by [key]");
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString().mid(root.size()),
                             q.value(2).toString(), q.value(3).toString(), q.value(4).toString());
        EXPECT_EQ(rows, c.rows);
    }
}

// A row whose file goes before the service heard of it goes at once, unless a document on its way may carry
// it: the detector's own, or one a wizard kept for the folder. Then it is flagged, for its deletion to
// follow.
TEST_F(ChangeRecorderTest, RowNeverSentGoesAtOnceUnlessADocumentMayCarryIt) {
    QSet<qint64> carried;
    recorder().setCarried([&](qint64 key) { return carried.contains(key); });
    cChangedFile made = file("a.mp3");
    made.IsNew = true;
    const auto vanish = [&] {
        cChangedFile gone = made;
        gone.IsNew = false;
        gone.Deleted = true;
        return recorder().RecordChange(gone);
    };

    ASSERT_TRUE(recorder().RecordChange(made));
    EXPECT_EQ(newItems.GetList(), "1");
    EXPECT_TRUE(vanish());
    EXPECT_EQ(row("a.mp3", {"key"}), QStringList{"no row"});
    EXPECT_EQ(newItems.GetList(), "");

    ASSERT_TRUE(recorder().RecordChange(made));
    const qint64 key = db->scalar("select [key] from files").toLongLong();
    carried.insert(key);
    EXPECT_TRUE(vanish());
    EXPECT_EQ(row("a.mp3", {"Deleted", "New"}), QStringList({"Deleted=1", "New=0"}));
    carried.clear();

    ASSERT_TRUE(recorder().RecordChange(made));
    ASSERT_TRUE(db->exec("insert into outbox ([FolderKey], [Kind], [Document]) values (1, 1, '<BRVXML/>')"));
    EXPECT_TRUE(vanish());
    EXPECT_EQ(db->scalar("select count(*) from files where [deleted]<>0").toInt(), 1);
    EXPECT_EQ(db->scalar("select count(*) from files where [deleted]=0").toInt(), 0);
}
