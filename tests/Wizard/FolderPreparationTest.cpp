/*
 * Tests FolderPreparation::PrepareFolder on real folders. It turns the given path (in quotes, with
 * a trailing slash, a symbolic link, a desktop link or a single file) into a folder, and asks the
 * prompter when that folder is empty or large or when a file was given. It returns either the
 * folder's key, with the file rows written, or one of the Prep codes with no new rows. The
 * Preparation fixture runs each call with the fixture's database and exclusions and counts the
 * rows afterwards. path is passed by reference because PrepareFolder rewrites it to the folder it
 * chose, and isNew tells whether it created the folder row.
 */
#include "FolderPreparation.h"

#include "ModesApplyToRoot.h"
#include "WizardFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// A preparation on real folders, with the rows it leaves behind.
class Preparation : public ::testing::Test {
protected:
    // Builds a fresh FolderPreparation for each call; the tests that abort a scan build their own
    // instead, since they need it to register an observer and call Abort.
    qint32 Prepare(QString& path) {
        FolderPreparation preparation(fx.db(), fx.program().Exclusions());
        return preparation.PrepareFolder(path, isNew);
    }
    int Folders() { return fx.Count("select count(*) from folders"); }
    int Files() { return fx.Count("select count(*) from files"); }
    // Names are padded to four digits, e.g. i=7 gives f0007.mp3, so f0000.mp3 is the first file
    // written.
    void WriteFiles(const QString& folder, int count) {
        for (int i = 0; i < count; ++i)
            WizardFixture::Write(QStringLiteral("%1/f%2.mp3").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
    }

    WizardFixture fx;
    bool isNew = false;
};

} // namespace

TEST_F(Preparation, FolderBecomesANewFolderWithItsFiles) {
    const QString folder = fx.Folder("show");
    WizardFixture::Write(folder + "/a.mp3");
    WizardFixture::Write(folder + "/Live/b.mp3");
    // The path is wrapped in double quotes, which PrepareFolder removes and writes back into path.
    QString path = "\"" + folder + "\"";
    const qint32 key = Prepare(path);
    ASSERT_GT(key, 0);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(path, folder);
    EXPECT_EQ(fx.Value("folders", "Folder", key).toString(), folder);
    EXPECT_EQ(fx.Value("folders", "New", key).toInt(), 1);
    // Both files, including the one in the Live sub-folder, get rows marked New, WizardChange and
    // Version 1.
    EXPECT_EQ(
        fx.Count("select count(*) from files where folderkey=? and New=1 and WizardChange=1 and Version=1",
                 {key}),
        2);
    EXPECT_TRUE(fx.prompter().shown().empty());
}

TEST_F(Preparation, FileAsksForItsWholeFolder) {
    const QString folder = fx.Folder("single");
    WizardFixture::Write(folder + "/song.mp3");
    WizardFixture::Write(folder + "/other.mp3");

    // With No the call returns PrepNotWholeFolder, writes no folder and leaves path as given; with
    // Yes path becomes the containing folder and both of its files get rows, not only the one
    // named.
    fx.prompter().answerMessage(Prompter::No);
    QString path = folder + "/song.mp3";
    EXPECT_EQ(Prepare(path), PrepNotWholeFolder);
    EXPECT_EQ(fx.Titles(), QStringList{"Netcast Entire Folder?"});
    EXPECT_EQ(Folders(), 0);
    EXPECT_EQ(path, folder + "/song.mp3");

    fx.prompter().answerMessage(Prompter::Yes);
    const qint32 key = Prepare(path);
    ASSERT_GT(key, 0);
    EXPECT_EQ(path, folder);
    EXPECT_EQ(Files(), 2);
}

TEST_F(Preparation, SymbolicLinkToAFolderPreparesItsTarget) {
    const QString target = fx.Folder("real");
    WizardFixture::Write(target + "/a.mp3");
    const QString link = fx.env.path("link-to-real");
    // The symbolic link is followed to the real folder without any prompt.
    ASSERT_TRUE(QFile::link(target, link));
    QString path = link;
    const qint32 key = Prepare(path);
    ASSERT_GT(key, 0);
    EXPECT_EQ(path, target);
    EXPECT_EQ(fx.Value("folders", "Folder", key).toString(), target);
    EXPECT_TRUE(fx.prompter().shown().empty());
    EXPECT_EQ(Files(), 1);
}

TEST_F(Preparation, SymbolicLinkToAFileAsksAndPreparesTheLinksFolder) {
    const QString holder = fx.Folder("holder");
    const QString elsewhere = fx.Folder("elsewhere");
    WizardFixture::Write(elsewhere + "/x.mp3");
    // A link to a file elsewhere leads to the folder that holds the link, not the target's folder,
    // after the same whole-folder question a plain file gets.
    ASSERT_TRUE(QFile::link(elsewhere + "/x.mp3", holder + "/x-link.mp3"));
    fx.prompter().answerMessage(Prompter::Yes);
    QString path = holder + "/x-link.mp3";
    ASSERT_GT(Prepare(path), 0);
    EXPECT_EQ(fx.Titles(), QStringList{"Netcast Entire Folder?"});
    EXPECT_EQ(path, holder);
}

TEST_F(Preparation, DesktopLinkToAFolderPreparesItsTarget) {
    const QString target = fx.Folder("linked");
    WizardFixture::Write(target + "/a.mp3");
    const QString shortcut = fx.env.path("Linked.desktop");
    WizardFixture::Write(shortcut,
                         "[Desktop Entry]\nName=Linked\nType=Link\nURL=file://" + target.toUtf8() + "\n");
    QString path = shortcut;
    const qint32 key = Prepare(path);
    ASSERT_GT(key, 0);
    EXPECT_EQ(path, target);
    EXPECT_TRUE(fx.prompter().shown().empty());
}

TEST_F(Preparation, MissingPathIsAbortedWithoutRows) {
    QString path = fx.env.path("nowhere/at/all");
    EXPECT_EQ(Prepare(path), PrepAborted);
    // A path that does not exist writes nothing, and its only prompt is the not-found message.
    EXPECT_EQ(fx.Titles(), QStringList{"File Not Found"});
    EXPECT_EQ(Folders(), 0);
}

TEST_F(Preparation, UnreadableFolderIsRefusedBeforeAnythingIsWritten) {
    const QString folder = fx.Folder("locked");
    WizardFixture::Write(folder + "/song.mp3");
    const QString known = fx.Folder("known");
    WizardFixture::Write(known + "/known.mp3");
    // A folder already known, with a file row flagged Changed, to check that refusing a known
    // folder leaves its rows and flags as they were.
    const qint32 knownFile = fx.AddFileRow(fx.AddFolderRow(known), known + "/known.mp3", {{"Changed", 1}});
    for (const QString& given : {folder, known}) {
        SCOPED_TRACE(given.toStdString());
        // Empty permissions make the folder unreadable; the call runs while a ModesApplyToRoot
        // exists, and the permissions are restored before the checks so the folder can be removed
        // later.
        QFile::setPermissions(given, {});
        fx.prompter().clear();
        QString path = given;
        {
            const ModesApplyToRoot modes;
            EXPECT_EQ(Prepare(path), PrepAborted);
        }
        QFile::setPermissions(given, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(fx.Titles(), QStringList{"FOLDER NOT READABLE"});
        ASSERT_FALSE(fx.prompter().shown().empty());
        // The message carries the system's reason, here Permission denied, between the path and
        // the closing sentence.
        EXPECT_EQ(fx.prompter().shown().front().text,
                  "The folder \"" + given +
                      "\" cannot be read: Permission denied. Only a folder you can read can be netcast.");
        // One folder row and one file row, both the known folder's; the locked folder adds none.
        EXPECT_EQ(Folders(), 1);
        EXPECT_EQ(Files(), 1);
        EXPECT_EQ(fx.Value("files", "Changed", knownFile).toInt(), 1);
        EXPECT_EQ(path, given);
    }
}

TEST_F(Preparation, EmptyFolderAsksAndNoLeavesNoRow) {
    QString path = fx.Folder("empty");
    fx.prompter().answerMessage(Prompter::No);
    // An empty folder prompts NO MEDIA: No returns PrepDeclined with no row, and Yes later creates
    // the folder row even though it has no files.
    EXPECT_EQ(Prepare(path), PrepDeclined);
    EXPECT_EQ(fx.Titles(), QStringList{"NO MEDIA"});
    EXPECT_EQ(Folders(), 0);

    fx.prompter().answerMessage(Prompter::Yes);
    EXPECT_GT(Prepare(path), 0);
    EXPECT_EQ(Folders(), 1);
}

TEST_F(Preparation, FolderOfExactlyTheThresholdIsNotCounted) {
    const QString folder = fx.Folder("five-hundred");
    // Exactly kLargeFolderCount files (500, as the next test's prompt text shows) raise no prompt;
    // only more than that does.
    WriteFiles(folder, FolderPreparation::kLargeFolderCount);
    // Hidden files, "~" files and hidden folders do not count.
    WizardFixture::Write(folder + "/.hidden.mp3");
    WizardFixture::Write(folder + "/~temp.mp3");
    WizardFixture::Write(folder + "/.cache/c.mp3");
    QString path = folder;
    EXPECT_GT(Prepare(path), 0);
    EXPECT_TRUE(fx.prompter().shown().empty());
    // The hidden files, the ~ file and the file in the hidden folder get no rows, so the count
    // equals the visible files.
    EXPECT_EQ(Files(), FolderPreparation::kLargeFolderCount);
}

TEST_F(Preparation, FolderOverTheThresholdAsksFirst) {
    const QString folder = fx.Folder("large");
    WriteFiles(folder, FolderPreparation::kLargeFolderCount + 1);
    QString path = folder;
    fx.prompter().answerMessage(Prompter::No);
    EXPECT_EQ(Prepare(path), PrepDeclined);
    EXPECT_EQ(fx.Titles(), QStringList{"LARGE FILE COUNT"});
    // Declining leaves no rows of either kind; accepting then indexes all 501 files.
    EXPECT_TRUE(fx.prompter().shown().front().text.contains("more than 500 files"));
    EXPECT_EQ(Folders(), 0);
    EXPECT_EQ(Files(), 0);

    fx.prompter().answerMessage(Prompter::Yes);
    EXPECT_GT(Prepare(path), 0);
    EXPECT_EQ(Files(), FolderPreparation::kLargeFolderCount + 1);
}

TEST_F(Preparation, CancelMidScanLeavesNoRowsOfANewFolder) {
    const QString folder = fx.Folder("cancelled");
    WriteFiles(folder, 50);
    FolderPreparation preparation(fx.db(), fx.program().Exclusions());
    int indexed = 0;
    // The observer gets a status of "Indexing: " plus the path for each file; aborting from inside
    // the tenth callback stops the scan there.
    preparation.setStatusObserver([&](const QString& status) {
        if (status.startsWith("Indexing: ") && ++indexed == 10)
            preparation.Abort();
    });
    QString path = folder;
    EXPECT_EQ(preparation.PrepareFolder(path, isNew), PrepAborted);
    EXPECT_EQ(indexed, 10);
    // A folder that was new when the scan stopped is removed completely, and path still names that
    // folder.
    EXPECT_EQ(Folders(), 0);
    EXPECT_EQ(Files(), 0);
    EXPECT_EQ(path, folder);
}

// The change that waited for the service still waits, for the detector now.
TEST_F(Preparation, CancelOfAKnownFolderGivesItsRowsBackWithTheirFlags) {
    const QString folder = fx.Folder("known");
    WriteFiles(folder, 20);
    const qint32 key = fx.AddFolderRow(folder);
    // One row exists before the scan, with a title and waiting flags; the other 19 files have no
    // rows yet.
    const qint32 titled =
        fx.AddFileRow(key, folder + "/f0000.mp3", {{"Title", "Kept"}, {"Changed", 1}, {"WizardChange", 1}});
    FolderPreparation preparation(fx.db(), fx.program().Exclusions());
    int indexed = 0;
    preparation.setStatusObserver([&](const QString& status) {
        if (status.startsWith("Indexing: ") && ++indexed == 5)
            preparation.Abort();
    });
    QString path = folder;
    EXPECT_EQ(preparation.PrepareFolder(path, isNew), PrepAborted);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(Folders(), 1);
    // Only the row that existed before survives; the rows the stopped scan added are gone, and of
    // its flags only WizardChange is cleared.
    EXPECT_EQ(Files(), 1);
    EXPECT_EQ(fx.Value("files", "WizardChange", titled).toInt(), 0);
    EXPECT_EQ(fx.Value("files", "Changed", titled).toInt(), 1);
    EXPECT_EQ(fx.Value("files", "Title", titled).toString(), "Kept");
}

TEST_F(Preparation, KnownFolderIsReusedWithoutCountAndRescanned) {
    const QString folder = fx.Folder("again");
    WriteFiles(folder, FolderPreparation::kLargeFolderCount + 1);
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 file =
        fx.AddFileRow(key, folder + "/f0000.mp3",
                      {{"Title", "Mine"}, {"Description", "D"}, {"Sequence", 3}, {"Version", 4}, {"New", 1}});
    // The trailing slash is dropped before the lookup, so the existing key comes back without the
    // count prompt even though the folder holds 501 files.
    QString path = folder + "/";
    EXPECT_EQ(Prepare(path), key);
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(fx.prompter().shown().empty());
    EXPECT_EQ(Files(), FolderPreparation::kLargeFolderCount + 1);
    EXPECT_EQ(fx.Value("files", "Title", file).toString(), "Mine");
    EXPECT_EQ(fx.Value("files", "Version", file).toInt(), 4);
    EXPECT_EQ(fx.Value("files", "New", file).toInt(), 1) << "the service has not heard of it yet";
    EXPECT_EQ(fx.Value("files", "WizardChange", file).toInt(), 0) << "the detector's to send";
    // Every row but the one that existed before is held with WizardChange: 500 of the 501.
    EXPECT_EQ(fx.Count("select count(*) from files where [folderkey]=? and [wizardchange]=1", {key}),
              FolderPreparation::kLargeFolderCount);
}

TEST_F(Preparation, PathsAreComparedExactly) {
    const QString upper = fx.Folder("Show");
    const QString lower = fx.Folder("show");
    WizardFixture::Write(upper + "/a.mp3");
    WizardFixture::Write(lower + "/a.mp3");
    const qint32 first = fx.AddFolderRow(upper);
    // Known folders are matched with case counting, so the known "Show" does not make "show"
    // known, and "show" gets a new row.
    QString path = lower;
    const qint32 key = Prepare(path);
    EXPECT_NE(key, first);
    EXPECT_TRUE(isNew);
}
