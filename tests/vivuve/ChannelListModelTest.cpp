/*
 * Tests the channel list model against the fixture's database. The tests cover filling it from
 * folder and channel rows, its sort by title, how folders under the documents path are shown, and
 * refreshing it in place. Each test seeds rows with addFolder, calls FillFolderList with the
 * connection and the documents path, and reads the result through the model's own accessors. A
 * QAbstractItemModelTester watches every model and fails the test at once if a change breaks Qt's
 * model rules.
 */
#include "ChannelListModel.h"

#include "ConsoleFixture.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Reads one column's display text row by row, so a whole column compares as one list; an empty
// model gives an empty list.
QStringList column(const ChannelListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

class ChannelListModelTest : public test::ConsoleFixture {
protected:
    ChannelListModel model;
    // Declared after the model, so it is constructed after the model and destroyed before it, and
    // watches it for its whole life.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Passed to every FillFolderList call; folders at or under this path are shown with the "My
    // Documents" prefix.
    const QString documents = QStringLiteral("/home/ann/Documents");
};

} // namespace

TEST_F(ChannelListModelTest, NoFolderLeavesTheListForTheHint) {
    // With no folder rows the fill reports false and leaves zero rows, yet both column headers
    // still answer.
    EXPECT_FALSE(model.FillFolderList(*context->Conn, documents));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Channel Title");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Channel Folder");
}

TEST_F(ChannelListModelTest, FilledFromFoldersAndTheirChannelsByTitle) {
    const qint32 music = addFolder("/srv/music", QStringLiteral("Music"));
    // No title argument means no channel row, so this folder still lists, with an empty title that
    // sorts ahead of "Art" and "Music".
    const qint32 bare = addFolder("/srv/bare");
    const qint32 art = addFolder(documents + "/Art", QStringLiteral("Art"));
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    // A folder without a channel row sorts first, with an empty title.
    EXPECT_EQ(column(model, 0), QStringList({"", "Art", "Music"}));
    // Only the folder under the documents path is shortened; the other two show as stored.
    EXPECT_EQ(column(model, 1), QStringList({"/srv/bare", "My Documents/Art", "/srv/music"}));
    EXPECT_EQ(model.keys(), QList<qint32>({bare, art, music}));
    // The item keeps the full stored path even though the second column shows the shortened one.
    EXPECT_EQ(model.item(1).path, documents + "/Art");
    EXPECT_EQ(model.data(model.index(2, 0), ChannelListModel::KeyRole).toInt(), music);
}

// Rows found again keep their places; new folders come last; gone ones leave.
TEST_F(ChannelListModelTest, RefreshKeepsPlacesAddsAndDrops) {
    const qint32 a = addFolder("/srv/a", QStringLiteral("Beta"));
    const qint32 b = addFolder("/srv/b", QStringLiteral("Gamma"));
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    // On a fresh fill "Zulu" would sort last, but the refresh below keeps a in row 0 and appends c
    // ("Alpha") after b, so a refresh does not sort again.
    context->Conn->exec("update channels set [title]='Zulu' where [folderkey]=?", {a});
    const qint32 c = addFolder("/srv/c", QStringLiteral("Alpha"));
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    EXPECT_EQ(model.keys(), QList<qint32>({a, b, c}));
    EXPECT_EQ(column(model, 0), QStringList({"Zulu", "Gamma", "Alpha"}));
    context->Conn->exec("delete from folders where [key]=?", {b});
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    EXPECT_EQ(model.keys(), QList<qint32>({a, c}));
}

// The console reads the list again every few seconds: only a row that changed is drawn again.
TEST_F(ChannelListModelTest, RefreshSignalsOnlyTheRowsThatChanged) {
    addFolder("/srv/a", QStringLiteral("Beta"));
    const qint32 b = addFolder("/srv/b", QStringLiteral("Gamma"));
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    QList<int> changedRows;
    // Connected only after the first fill, so only the signals from later refreshes are recorded.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    EXPECT_TRUE(changedRows.isEmpty());
    context->Conn->exec("update channels set [title]='Delta' where [folderkey]=?", {b});
    ASSERT_TRUE(model.FillFolderList(*context->Conn, documents));
    // Only b's row, row 1, changed from "Gamma" to "Delta", so one dataChanged for row 1 is
    // expected and none for row 0.
    EXPECT_EQ(changedRows, QList<int>({1}));
}

TEST(ChannelListDisplay, DocumentsFolderShowsAsMyDocuments) {
    // The cases show the rules. A trailing slash on the documents path still matches. "Documents2"
    // and a path that only contains the documents path further in do not match, so the match is on
    // the whole path from its start up to a separator. The comparison is case-sensitive. An empty
    // documents path leaves every folder as stored.
    const struct {
        const char* folder;
        const char* documents;
        const char* shown;
    } cases[] = {
        {"/home/ann/Documents/Trips/2026", "/home/ann/Documents", "My Documents/Trips/2026"},
        {"/home/ann/Documents", "/home/ann/Documents/", "My Documents"},
        // Only the folder itself and what lies inside it.
        {"/home/ann/Documents2/x", "/home/ann/Documents", "/home/ann/Documents2/x"},
        {"/mnt/home/ann/Documents/x", "/home/ann/Documents", "/mnt/home/ann/Documents/x"},
        {"/home/ann/documents/x", "/home/ann/Documents", "/home/ann/documents/x"},
        {"/srv/x", "", "/srv/x"},
    };
    // The folder is streamed into each failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ChannelListModel::DisplayText(c.folder, c.documents), c.shown) << c.folder;
}
