/*
 * Checks the folder chooser without a real screen: prompt answers are queued on env's scripted
 * prompter, and the message and input boxes are read back from its record. SetUp adds an
 * unreadable "locked" folder under media and opens the window; TearDown gives owner permissions
 * back before the fixture's own tear-down. The two table-driven tests reopen the window for each
 * case, so each case starts on a fresh panel. Files made or removed by earlier cases stay, though.
 * The other tests walk one window through a sequence of clicks, typed paths and button presses,
 * checking the path box, the list rows and the tree's current node after each.
 */
#include "FolderChooserFixture.h"
#include "FolderFileList.h"
#include "FolderListDocument.h"
#include "ModesApplyToRoot.h"
#include "MountedVolumes.h"
#include "PlacesTree.h"
#include "SelectFolderPanel.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace brv::test {
namespace {

class FolderChooserTest : public FolderChooserFixture {
protected:
    void SetUp() override {
        FolderChooserFixture::SetUp();
        QDir().mkpath(media() + QStringLiteral("/locked"));
        // Empty permissions take away all access, so reading the folder fails with "Permission
        // denied", as the tests expect.
        QFile::setPermissions(media() + QStringLiteral("/locked"), {});
        openWindow();
    }
    void TearDown() override {
        // Owner read, write and execute are given back so the folder can be handled again after
        // the test.
        QFile::setPermissions(media() + QStringLiteral("/locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FolderChooserFixture::TearDown();
    }
    // A path below the test's folder, "" being the folder itself.
    QString at(const QString& relative) const { return relative.isEmpty() ? env.root() : env.path(relative); }
};

TEST_F(FolderChooserTest, PlacesAreListedIntoTheTreeAndTheList) {
    const QString prompt =
        QStringLiteral("Enter the name of the folder you would like to create. The folder will "
                       "be created as a subfolder of the currently selected folder.");
    const QString exists = QStringLiteral(
        "The folder you specified already exists. Do you want to enter a different folder name?");
    const QString place = QStringLiteral("drives/disk/media");
    const QStringList mediaRows = {".config", "locked", "Trips", "beach.jpg", "route.txt"};
    const QStringList mediaFolders = {".config", "locked", "Trips"};
    const struct {
        const char* name;
        std::function<void()> act;
        // Where the path box ends, what the list shows, and the children of a node of the tree.
        QString path;
        QStringList rows;
        QString node;
        QStringList children;
        QStringList boxes;
        // Defaults to no input prompts for the cases that never press New Folder.
        int inputs = 0;
    } cases[] = {
        {"the documents",
         [this] { clickNode(documents()); },
         "docs",
         {"Holiday", "notes.txt"},
         "docs",
         {"Holiday"},
         {}},
        {"a folder with sub-folders and files, hidden files skipped",
         [this] { typePath(media()); },
         place,
         mediaRows,
         place,
         mediaFolders,
         {}},
        {"an unreadable folder",
         [this] {
             const ModesApplyToRoot modes;
             typePath(media() + QStringLiteral("/locked"));
         },
         place + "/locked",
         {},
         place,
         mediaFolders,
         {"The folder \"%1/drives/disk/media/locked\" cannot be read: Permission denied."}},
        {"a path that does not exist: the last folder listed comes back, the box keeps the path",
         [this] { typePath(media() + QStringLiteral("/gone")); },
         place + "/gone",
         mediaRows,
         place,
         mediaFolders,
         {"Selected path does not exist."}},
        {"one that exists, not named again",
         [this] {
             typePath(media());
             // Answers are queued before the click and taken in order: the name first, then No to
             // the question whether to enter another name.
             env.prompter().answerText(QStringLiteral("Trips"));
             env.prompter().answerMessage(Prompter::No);
             clickButton("CmdNewFolder");
         },
         place,
         mediaRows,
         place,
         mediaFolders,
         {exists},
         1},
        {"a name that would leave the folder",
         [this] {
             typePath(media());
             // The name with ".." is refused with a message; the empty second answer then ends the
             // prompting without making anything.
             env.prompter().answerText(QStringLiteral("../escaped"));
             env.prompter().answerText(QString());
             clickButton("CmdNewFolder");
         },
         place,
         mediaRows,
         place,
         mediaFolders,
         {"A folder name cannot contain \"/\", and cannot be \".\" or \"..\"."},
         2},
        {"a new folder made",
         [this] {
             typePath(media());
             // The new folder is made and opened: the box moves into it, its list is empty, and
             // media's node gains it as a child in name order.
             env.prompter().answerText(QStringLiteral("Fresh"));
             clickButton("CmdNewFolder");
         },
         place + "/Fresh",
         {},
         place,
         {".config", "Fresh", "locked", "Trips"},
         {},
         1},
        {"one that exists, then another name",
         [this] {
             typePath(media());
             env.prompter().answerText(QStringLiteral("Trips"));
             // Yes asks for a name again, and "Trips 2" is then made and opened.
             env.prompter().answerMessage(Prompter::Yes);
             env.prompter().answerText(QStringLiteral("Trips 2"));
             clickButton("CmdNewFolder");
         },
         place + "/Trips 2",
         {},
         place,
         {".config", "Fresh", "locked", "Trips", "Trips 2"},
         {exists},
         2},
        {"the folder shown has gone: the folder that held it comes back, the box keeps the folder",
         [this] {
             typePath(media() + QStringLiteral("/Fresh"));
             // Fresh is removed after it was opened, so Refresh falls back to media's listing
             // while the box keeps Fresh.
             QDir(media()).rmdir(QStringLiteral("Fresh"));
             clickButton("CmdRefresh");
         },
         place + "/Fresh",
         {".config", "locked", "Trips", "Trips 2", "beach.jpg", "route.txt"},
         place,
         {".config", "locked", "Trips", "Trips 2"},
         {"Selected path does not exist."}},
    };
    // Cases run in table order on shared files. Fresh, made in one case, shows among the children
    // in the next and is removed in the one after, while "Trips 2" stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        // Clears the prompter's record so only this case's boxes and prompts are compared.
        env.prompter().clear();
        c.act();
        EXPECT_EQ(path(), at(c.path));
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_EQ(childTexts(at(c.node)), c.children);
        // Paths with no tree node, such as a missing folder, skip the selection check.
        if (QTreeWidgetItem* node = tree->Node(path())) {
            EXPECT_EQ(tree->currentItem(), node) << "the place opened is selected";
        }
        QStringList expectedBoxes;
        // Only messages holding %1 get the test's root put in, because the read-failure message
        // names the full path.
        for (const QString& box : c.boxes)
            expectedBoxes << (box.contains(QLatin1String("%1")) ? box.arg(env.root()) : box);
        EXPECT_EQ(boxes(), expectedBoxes);
        int inputs = 0;
        // Each input prompt must carry the create-folder text and title; together they must add up
        // to the case's count.
        for (const ScriptedPrompter::Shown& shown : env.prompter().shown())
            if (shown.kind == ScriptedPrompter::Kind::Input) {
                EXPECT_EQ(shown.text, prompt);
                EXPECT_EQ(shown.title, QStringLiteral("Create Folder"));
                ++inputs;
            }
        EXPECT_EQ(inputs, c.inputs);
    }
    // "../escaped" would have landed beside media, and it must not exist.
    EXPECT_FALSE(QFileInfo::exists(drive("disk") + QStringLiteral("/escaped")));
    EXPECT_TRUE(QFileInfo(media() + QStringLiteral("/Trips 2")).isDir());
}

TEST_F(FolderChooserTest, MyComputerListsTheDrivesTheRootByNameAndADriveThatIsNotReadyWarns) {
    clickNode(MyComputer);
    // A drive's label goes in parentheses, an empty label gives " ()", and the drive that is not
    // ready has none at all.
    const QStringList drives = {drive("disk") + " (DATA)", drive("blank") + " ()", drive("cd")};
    EXPECT_EQ(path(), MyComputer);
    EXPECT_EQ(childTexts(MyComputer), drives);
    EXPECT_EQ(rowNames(), drives);
    EXPECT_EQ(column(FolderFileList::Type), QStringList({"", "", ""}));
    // The third row's tag is "DRIVE|FALSE|" followed by the cd drive's path.
    EXPECT_EQ(list->Tag(2), "DRIVE|FALSE|" + drive("cd"));

    // Opening the drive that is not ready warns and leaves the path on MyComputer.
    doubleClickRow(drive("cd"));
    EXPECT_EQ(boxes(), QStringList{"The selected drive is not ready."});
    ASSERT_FALSE(env.prompter().shown().empty());
    EXPECT_EQ(env.prompter().shown().back().title, "DRIVE NOT READY");
    EXPECT_EQ(path(), MyComputer);
    doubleClickRow(drive("disk") + " (DATA)");
    EXPECT_EQ(path(), drive("disk"));
    EXPECT_EQ(rowNames(), QStringList{"media"});
    EXPECT_EQ(tree->currentItem(), tree->Node(drive("disk")));

    // A new volume list with the root file system, which has no label of its own, replaces the
    // three drives.
    MountedVolumes::setSource([this] {
        return QList<MountedVolume>{{QStringLiteral("/"), QString(), DriveType::Fixed, true},
                                    {drive("blank"), QString(), DriveType::Removable, true}};
    });
    clickNode(MyComputer);
    const QStringList named = {"/ (File System)", drive("blank") + " ()"};
    EXPECT_EQ(rowNames(), named) << "the root file system has no label of its own";
    EXPECT_EQ(childTexts(MyComputer), named);
}

TEST_F(FolderChooserTest, DoubleClickedFoldersOpenInTheTreeAndFilesWithTheDesktop) {
    // A file name with "|" characters and the word FOLDER must still open as a file.
    TestEnvironment::writeFile(media() + QStringLiteral("/odd|name FOLDER|x.txt"), "x");
    typePath(media());
    doubleClickRow(QStringLiteral("odd|name FOLDER|x.txt"));
    EXPECT_EQ(opened, QStringList{media() + QStringLiteral("/odd|name FOLDER|x.txt")});
    EXPECT_EQ(path(), media()) << "a file opens with its program and the place stays";
    doubleClickRow(QStringLiteral("Trips"));
    EXPECT_EQ(path(), media() + QStringLiteral("/Trips"));
    EXPECT_EQ(tree->currentItem(), tree->Node(path()));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(FolderChooserTest, ATypedPathOpensEveryPlaceOnTheWayDown) {
    // A relative path is refused; nothing was listed before, so the list stays empty.
    typePath(QStringLiteral("docs"));
    EXPECT_EQ(boxes(), QStringList{"Selected path does not exist."});
    EXPECT_EQ(path(), QStringLiteral("docs")) << "the box keeps what was typed";
    EXPECT_TRUE(rowNames().isEmpty()) << "no place was listed before: the list stays empty";
    env.prompter().clear();

    const QString june = media() + QStringLiteral("/Trips/2026/June");
    QDir().mkpath(june);
    // Leading spaces and a trailing "/ " are trimmed, and every folder from the disk down gets a
    // tree node.
    typePath(QStringLiteral("  ") + june + QStringLiteral("/ "));
    EXPECT_EQ(path(), june);
    for (const QString& key : {drive("disk"), media(), media() + "/Trips", media() + "/Trips/2026", june})
        EXPECT_NE(tree->Node(key), nullptr) << key.toStdString();
    EXPECT_EQ(tree->currentItem(), tree->Node(june));
    EXPECT_TRUE(prepared.isEmpty()) << "Enter in the path box opens the path, it does not press Next";

    // The ".." parts are resolved: two steps up from June gives Trips.
    typePath(june + QStringLiteral("/../.."));
    EXPECT_EQ(path(), media() + QStringLiteral("/Trips"));
    typePath(QStringLiteral("my computer"));
    EXPECT_EQ(path(), MyComputer);
    EXPECT_TRUE(boxes().isEmpty());
    typePath(QStringLiteral("docs"));
    EXPECT_EQ(boxes(), QStringList{"Selected path does not exist."}) << "a path is a full path";
    EXPECT_EQ(path(), QStringLiteral("docs"));
    // The three drives listed from MyComputer are shown again.
    EXPECT_EQ(rowNames().size(), 3) << "the place listed last is shown again";
}

TEST_F(FolderChooserTest, UpOpensTheParentPlaceTheTreeHoldsAndRefreshListsAgain) {
    typePath(media() + QStringLiteral("/Trips"));
    clickButton("CmdUpFolder");
    EXPECT_EQ(path(), media());
    clickButton("CmdUpFolder");
    EXPECT_EQ(path(), drive("disk"));
    clickButton("CmdUpFolder");
    // The drives' parent is no place of the tree, so Up stays on the disk.
    EXPECT_EQ(path(), drive("disk")) << "the drive's parent folder is no place of the tree";

    clickNode(documents());
    clickButton("CmdUpFolder");
    EXPECT_EQ(path(), documents());
    TestEnvironment::writeFile(documents() + QStringLiteral("/later.txt"), "x");
    clickButton("CmdRefresh");
    EXPECT_EQ(rowNames(), QStringList({"Holiday", "later.txt", "notes.txt"}));

    clickNode(MyComputer);
    clickButton("CmdUpFolder");
    EXPECT_EQ(path(), MyComputer);
    // Up from MyComputer stays there, and the three drives are still listed.
    EXPECT_EQ(rowNames().size(), 3);

    MountedVolumes::setSource([] {
        return QList<MountedVolume>{{QStringLiteral("/"), QString(), DriveType::Fixed, true}};
    });
    typePath(QStringLiteral("/"));
    clickButton("CmdUpFolder");
    // Assumes the real root holds "tmp".
    EXPECT_EQ(path(), "/") << "up from the root lists the root again";
    EXPECT_EQ(tree->currentItem(), tree->Node("/"));
    EXPECT_TRUE(rowNames().contains("tmp"));
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(FolderChooserTest, TheButtonsFollowThePathBox) {
    const auto enabled = [this] {
        QStringList on;
        for (const char* name : {"CmdUpFolder", "CmdNewFolder", "CmdRefresh"})
            if (panel->findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled())
                on << QString::fromLatin1(name);
        return on;
    };
    EXPECT_TRUE(enabled().isEmpty());
    clickNode(documents());
    EXPECT_EQ(enabled().size(), 3);
    // setText alone, with no listing, disables every button once the box holds only spaces.
    panel->findChild<QLineEdit*>(QStringLiteral("TxtPath"))->setText(QStringLiteral("  "));
    EXPECT_TRUE(enabled().isEmpty());
}

TEST_F(FolderChooserTest, AColumnClickSortsByItTheOrderFlippingWithEveryClick) {
    // Sizes of 10, 9 and 100 bytes. Sorted as numbers, descending gives C (100), b (10), a (9),
    // then notes.txt (5 bytes) and the folder last. As text, "9" would come before "100".
    for (const auto& [name, size] : {std::pair{"b.txt", 10}, {"a.txt", 9}, {"C.txt", 100}})
        TestEnvironment::writeFile(documents() + QLatin1Char('/') + QLatin1String(name),
                                   QByteArray(size, 'x'));
    clickNode(documents());
    const auto clickHeader = [this](int section) {
        QHeaderView* header = list->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    };
    clickHeader(FolderFileList::Size);
    EXPECT_EQ(rowNames(), QStringList({"C.txt", "b.txt", "a.txt", "notes.txt", "Holiday"}))
        << "sizes sort as numbers";
    clickHeader(FolderFileList::Size);
    EXPECT_EQ(rowNames(), QStringList({"Holiday", "notes.txt", "a.txt", "b.txt", "C.txt"}));
    clickHeader(FolderFileList::Name);
    // The Name click flips the order again, so names come out descending without regard to case:
    // n, H, C, b, a.
    EXPECT_EQ(rowNames(), QStringList({"notes.txt", "Holiday", "C.txt", "b.txt", "a.txt"}));
    EXPECT_EQ(list->header()->sortIndicatorSection(), FolderFileList::Name);

    TestEnvironment::writeFile(documents() + QStringLiteral("/d.txt"), "x");
    // The new listing keeps name descending, placing d.txt between Holiday and C.txt.
    clickButton("CmdRefresh");
    EXPECT_EQ(rowNames(), QStringList({"notes.txt", "Holiday", "d.txt", "C.txt", "b.txt", "a.txt"}))
        << "a new listing keeps the order";
}

TEST_F(FolderChooserTest, EachFileTypeGetsOneIconAndFoldersShowTheirOwn) {
    for (const char* file : {"x.txt", "y.TXT", "noext", "other", "photo.jpg"})
        TestEnvironment::writeFile(documents() + QLatin1Char('/') + QLatin1String(file), "x");
    // Marked's desktop.ini points to an icon file that exists; Plain's points to a missing one, so
    // Plain gets the same icon as Holiday.
    TestEnvironment::writeFile(documents() + QStringLiteral("/Marked/desktop.ini"),
                               "[.ShellClassInfo]\r\nIconFile=mark.ico\r\nIconIndex=0\r\n");
    TestEnvironment::writeFile(documents() + QStringLiteral("/Marked/mark.ico"), "icon");
    TestEnvironment::writeFile(documents() + QStringLiteral("/Plain/desktop.ini"),
                               "[.ShellClassInfo]\nIconFile=missing.ico\n");
    clickNode(documents());
    ASSERT_EQ(rowNames(), QStringList({"Holiday", "Marked", "Plain", "noext", "notes.txt", "other",
                                       "photo.jpg", "x.txt", "y.TXT"}));
    // The closed folder, the marked folder's icon, and one icon for each of "", TXT and JPG.
    EXPECT_EQ(list->Images().size(), 5);
    const auto icon = [this](const char* name) {
        // Equal cache keys mean two rows share the same icon object.
        return list->Items()
            .item(rowNames().indexOf(QLatin1String(name)), FolderFileList::Name)
            ->icon()
            .cacheKey();
    };
    EXPECT_EQ(icon("x.txt"), icon("y.TXT"));
    EXPECT_EQ(icon("noext"), icon("other"));
    EXPECT_NE(icon("x.txt"), icon("photo.jpg"));
    EXPECT_EQ(icon("Holiday"), icon("Plain"));
    EXPECT_NE(icon("Holiday"), icon("Marked"));

    const auto pictures = [this](const char* folder) {
        const QTreeWidgetItem* node = tree->Node(documents() + QLatin1Char('/') + QLatin1String(folder));
        return std::pair{node->data(0, PlacesTree::ImageRole).toInt(),
                         node->data(0, PlacesTree::ExpandedImageRole).toInt()};
    };
    // Marked's node uses one index for both closed and expanded; Plain, whose icon file is
    // missing, gets different ones.
    EXPECT_EQ(pictures("Marked"), std::pair(6, 6));
    EXPECT_EQ(pictures("Plain"), std::pair(2, 1));
    EXPECT_EQ(tree->Images().size(), 6);
}

TEST_F(FolderChooserTest, ASlowPlaceNeitherHoldsTheWindowNorOvertakesANewerOne) {
    // Each listing of MyComputer now blocks for 800 ms before it returns no drives.
    MountedVolumes::setSource([] {
        QThread::msleep(800);
        return QList<MountedVolume>{};
    });
    // SetTreeNode returns at once with the listing still running and the wait cursor shown.
    panel->SetTreeNode(tree->Node(MyComputer));
    EXPECT_TRUE(panel->Listing());
    EXPECT_EQ(panel->cursor().shape(), Qt::WaitCursor);
    bool ticked = false;
    // The 50 ms timer must fire within 500 ms, while the slow listing is still running.
    QTimer::singleShot(50, panel, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 500)) << "the window's events wait for the listing";
    // A newer place is asked for before the slow listing ends.
    panel->SetTreeNode(tree->Node(documents()));
    waitListed();
    EXPECT_EQ(path(), documents());
    // Waiting past the 800 ms lets the slow result arrive; the path must stay on the newer place.
    QTest::qWait(1000);
    EXPECT_EQ(path(), documents()) << "the slow listing came late and was dropped";
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FolderChooserTest, NextPreparesThePathOfTheBox) {
    typePath(media() + QStringLiteral("/Trips"));
    preparedKey = addFolder(QStringLiteral("prepared"));
    QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("CmdNext")), Qt::LeftButton);
    EXPECT_EQ(prepared, QStringList{media() + QStringLiteral("/Trips")});
    // The stacked widget moves on to the channel description panel.
    EXPECT_EQ(frm->findChild<QStackedWidget*>(QStringLiteral("Frame1"))->currentWidget()->objectName(),
              "PanelDescribeChannel");
}

// The chooser shows the nearest place it could open, but Next goes on only with the place the user asked for.
TEST_F(FolderChooserTest, AfterARefusedPlaceNextPreparesNothing) {
    const QString missing = QStringLiteral("Selected path does not exist.");
    const QString doesNotExist = QStringLiteral("The folder you have specified does not exist.");
    const struct {
        const char* name;
        std::function<void()> act;
        // What the box keeps, the place the list goes back to, and the boxes shown up to Next's.
        QString kept;
        QString listed;
        QStringList boxes;
    } cases[] = {
        {"a mistyped folder of the documents",
         [this] {
             clickNode(documents());
             // "Holliday" is a misspelling, so the path is refused while the list stays on the
             // documents.
             typePath(documents() + QStringLiteral("/Holliday"));
         },
         documents() + QStringLiteral("/Holliday"),
         documents(),
         {missing, doesNotExist}},
        {"a folder below one that cannot be read",
         [this] {
             const ModesApplyToRoot modes;
             // Below the unreadable folder there are three boxes: the read failure, the missing
             // path, then Next's own.
             typePath(media() + QStringLiteral("/locked/inner"));
         },
         media() + QStringLiteral("/locked/inner"),
         media(),
         {"The folder \"" + media() + "/locked\" cannot be read: Permission denied.", missing, doesNotExist}},
        {"a folder picked in the tree that has gone",
         [this] {
             typePath(media());
             // Trips is removed after media was listed, so its node is still in the tree for the
             // click below.
             QDir(media()).rmdir(QStringLiteral("Trips"));
             clickNode(media() + QStringLiteral("/Trips"));
         },
         media() + QStringLiteral("/Trips"),
         media(),
         {missing, doesNotExist}},
        {"a path that is no full path",
         [this] {
             clickNode(documents());
             // A bare name is no full path; Next then gives its own message instead of the one for
             // a missing folder.
             typePath(QStringLiteral("Holiday"));
         },
         "Holiday",
         documents(),
         {missing, "You must select a folder to Netcast."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trips is made again for each case, because the third case removes it.
        QDir().mkpath(media() + QStringLiteral("/Trips"));
        openWindow();
        env.prompter().clear();
        prepared.clear();
        c.act();
        EXPECT_EQ(path(), c.kept);
        EXPECT_EQ(tree->currentItem(), tree->Node(c.listed)) << "the nearest place is shown";
        QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("CmdNext")), Qt::LeftButton);
        EXPECT_TRUE(prepared.isEmpty()) << prepared.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(frm->wizard().CurrentKey(), PanelKey::SelectFolder);
        EXPECT_EQ(boxes(), c.boxes);
    }
}

} // namespace
} // namespace brv::test
