/*
 * Tests ChannelMove, which moves a channel to another folder. It asks for the new folder through
 * the prompter and rewrites the folder row and the stored file paths that begin with the old
 * folder. It also flags the folder for scanning, writes a semaphore file named after the folder
 * key, and moves the folder marks. The fixture builds a channel with two files and a neighbour
 * channel whose folder name begins with the same text, so the rewrite has to stop at a path
 * boundary. mover() routes both mark callbacks into one list to check their order, and sets the
 * semaphore pause to zero so the tests never wait on it.
 */
#include "ChannelMove.h"

#include "BRV_UI_Common.h"
#include "ConsoleFixture.h"
#include "Standard_Functions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

class ChannelMoveTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        oldFolder = env.path("media/Trips");
        // The new name holds a single quote, double quotes and a percent sign, so the move has to
        // carry them through the database and file names unchanged.
        newFolder = env.path("archive/Trips 'n \"Tours\" 100%");
        // The day1 subfolder gives the old tree more than one folder to unmark.
        QDir().mkpath(oldFolder + "/day1");
        QDir().mkpath(newFolder);
        key = addFolder(oldFolder, QStringLiteral("Trips"));
        // A neighbour whose name begins like the folder's is another channel and stays where it is.
        neighbour = addFolder(oldFolder + "2", QStringLiteral("Trips 2"));
        // The second path repeats "Trips" deeper down and has an upper-case extension, so only the
        // leading folder part may change.
        files = {addFile(key, oldFolder + "/a.jpg"), addFile(key, oldFolder + "/day1/Trips/b.JPG")};
        neighbourFile = addFile(neighbour, oldFolder + "2/c.jpg");
    }

    // Returned by value; its callbacks capture this, so they append to this fixture's marks.
    ChannelMove mover() {
        ChannelMove move(*context->Conn, context->SemaphorePath,
                         {[this](const QString& p) { marks << "unmark " + p; },
                          [this](const QString& p) { marks << "mark " + p; }});
        move.setSemaphorePause(0);
        return move;
    }
    QString path(qint32 fileKey) {
        return context->Conn->scalar("select [path] from files where [key]=?", {fileKey}).toString();
    }
    QString folder(qint32 folderKey) {
        return context->Conn->scalar("select [folder] from folders where [key]=?", {folderKey}).toString();
    }
    int addToScan(qint32 folderKey) {
        return context->Conn->scalar("select [addtoscan] from folders where [key]=?", {folderKey}).toInt();
    }
    QString semaphoreFile() const {
        // Built the same way the move names the file: the folder key inside a fixed file name in
        // the semaphore folder.
        return context->SemaphorePath + QStringLiteral("/~~MOVFOLDER#%1.BRV").arg(key);
    }

    QString oldFolder;
    QString newFolder;
    qint32 key = 0;
    qint32 neighbour = 0;
    QList<qint32> files;
    qint32 neighbourFile = 0;
    QStringList marks;
};

} // namespace

TEST_F(ChannelMoveTest, MoveRewritesThePrefixAndTellsTheDetector) {
    env.prompter().answerText(newFolder);
    // The scripted text is the folder picker's answer.
    ASSERT_TRUE(mover().MoveChannel(key, oldFolder));
    EXPECT_EQ(folder(key), newFolder);
    // The moved folder gets addtoscan 1 while the neighbour checked below keeps 0.
    EXPECT_EQ(addToScan(key), 1);
    // Only the prefix changes: the file's own names and their case stay.
    EXPECT_EQ(path(files[0]), newFolder + "/a.jpg");
    EXPECT_EQ(path(files[1]), newFolder + "/day1/Trips/b.JPG");
    EXPECT_EQ(path(neighbourFile), oldFolder + "2/c.jpg");
    EXPECT_EQ(folder(neighbour), oldFolder + "2");
    EXPECT_EQ(addToScan(neighbour), 0);
    QFile semaphore(semaphoreFile());
    ASSERT_TRUE(semaphore.open(QIODevice::ReadOnly));
    // The file holds the folder key as text; trimmed() allows a trailing newline.
    EXPECT_EQ(semaphore.readAll().trimmed(), QByteArray::number(key));
    // The old folder is unmarked before the new one is marked.
    EXPECT_EQ(marks, QStringList({"unmark " + oldFolder, "mark " + newFolder}));
    // The channel row is the wizard's and the service's business.
    EXPECT_EQ(context->Conn->scalar("select [title] from channels where [folderkey]=?", {key}).toString(),
              "Trips");
    // A move that succeeds shows only the folder picker, with no other box.
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].kind, ScriptedPrompter::Kind::Folder);
}

// The program's own marks: the icon leaves the old folder tree and goes onto the new one.
TEST_F(ChannelMoveTest, TheFolderIconMovesWithTheChannel) {
    // A subfolder already in the new place checks that the mark covers the whole new tree, not
    // only its top.
    QDir().mkpath(newFolder + "/sub");
    ASSERT_TRUE(MarkFolderTree(oldFolder));
    // The real FolderIcons callbacks write desktop.ini files, and RenameFolder takes the new
    // folder directly without the picker.
    ChannelMove move(*context->Conn, context->SemaphorePath, ChannelMove::FolderIcons());
    move.setSemaphorePause(0);
    ASSERT_TRUE(move.RenameFolder(key, newFolder));
    for (const QString& unmarked : {oldFolder, oldFolder + "/day1"})
        EXPECT_FALSE(QFile::exists(unmarked + "/desktop.ini")) << unmarked.toStdString();
    for (const QString& marked : {newFolder, newFolder + "/sub"})
        EXPECT_EQ(ReadIniValue(marked + "/desktop.ini", ".ShellClassInfo", "IconFile"),
                  programFolder + "/~~zeviv.ico")
            << marked.toStdString();
}

TEST_F(ChannelMoveTest, SameFolderAsksAgainOrStops) {
    // A trailing slash still counts as the same folder; the Cancel answer then ends the move with
    // nothing changed.
    env.prompter().answerText(oldFolder + "/");
    env.prompter().answerMessage(Prompter::Cancel);
    EXPECT_FALSE(mover().MoveChannel(key, oldFolder));
    EXPECT_EQ(
        env.prompter().shownTexts().last(),
        "The folder you have selected is the same as the original folder. Please select a different folder.");
    EXPECT_EQ(env.prompter().shown().back().title, "Same Folder Selected");
    EXPECT_EQ(folder(key), oldFolder);
    EXPECT_EQ(path(files[0]), oldFolder + "/a.jpg");
    EXPECT_FALSE(QFile::exists(semaphoreFile()));
    EXPECT_TRUE(marks.isEmpty());

    // In the second round, OK on the same-folder box opens the picker again, and the third answer
    // completes the move.
    env.prompter().clear();
    env.prompter().answerText(oldFolder);
    env.prompter().answerMessage(Prompter::Ok);
    env.prompter().answerText(newFolder);
    EXPECT_TRUE(mover().MoveChannel(key, oldFolder));
    EXPECT_EQ(folder(key), newFolder);
}

TEST_F(ChannelMoveTest, AFolderAlreadyNetcastIsRefusedAndThePickerOpensAgain) {
    // The neighbour's folder is already a netcast folder. The refusal opens the picker again,
    // which finds no scripted answer and ends the move, as in CancelChangesNothing.
    env.prompter().answerText(oldFolder + "2");
    EXPECT_FALSE(mover().MoveChannel(key, oldFolder));
    const auto& shown = env.prompter().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].title, "Folder Already Netcast");
    EXPECT_EQ(shown[2].kind, ScriptedPrompter::Kind::Folder);
    EXPECT_EQ(folder(key), oldFolder);
}

TEST_F(ChannelMoveTest, CancelChangesNothing) {
    // No scripted answer ends the first call, and text of spaces alone ends the second, both
    // without a semaphore file.
    EXPECT_FALSE(mover().MoveChannel(key, oldFolder));
    env.prompter().answerText("   ");
    EXPECT_FALSE(mover().MoveChannel(key, oldFolder));
    EXPECT_EQ(folder(key), oldFolder);
    EXPECT_FALSE(QFile::exists(semaphoreFile()));
}

TEST_F(ChannelMoveTest, UnknownFolderKeyWritesNothing) {
    // Key 9999 was never added, so the rename reports false before writing anything into the
    // semaphore folder.
    EXPECT_FALSE(mover().RenameFolder(9999, newFolder));
    EXPECT_TRUE(QDir(context->SemaphorePath).entryList(QDir::Files).isEmpty());
}
