/*
 * Checks MediaListModel, a Qt item model of media rows that each have a key, title, sequence and a
 * representative mark held by one row. The fixture fills three rows and attaches a
 * QAbstractItemModelTester, which checks each change against the item model contract and fails at
 * once on a breach. The tests cover moves by step and by drag, a click on the mark, sorting by
 * sequence, a web item, and filling the list from a folder through FillItemList.
 */
#include "MediaListModel.h"

#include "ChanwizFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace brv::test {
namespace {

// Builds a row whose file name is the title plus ".txt" and whose sequence defaults to empty.
MediaRow row(qint32 key, const QString& title, const QString& sequence = {}, bool rep = false) {
    MediaRow r;
    r.Key = key;
    r.FileName = title + QStringLiteral(".txt");
    r.Title = title;
    r.Sequence = sequence;
    r.Rep = rep;
    r.Tag = QStringLiteral("0");
    return r;
}

QStringList titles(const MediaListModel& model) {
    QStringList list;
    for (const MediaRow& r : model.rows())
        list << r.Title;
    return list;
}

QStringList sequences(const MediaListModel& model) {
    QStringList list;
    for (const MediaRow& r : model.rows())
        list << r.Sequence;
    return list;
}

// Rows a, b and c with keys 1 to 3; only b carries the mark.
struct MediaListModelTest : ::testing::Test {
    void SetUp() override {
        model.AppendRow(row(1, "a"));
        model.AppendRow(row(2, "b", {}, true));
        model.AppendRow(row(3, "c"));
    }
    MediaListModel model;
    // Declared after model so it is built on a filled-in object, and watches every change the
    // tests make.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(MediaListModelTest, MovingTheMarkedRowUpTakesTheMarkAlongAndRenumbers) {
    // Moving row 1 by -1 swaps b with a. The empty sequences become "0", "1" and "2" in the new
    // order.
    EXPECT_TRUE(model.MoveItem(1, -1));
    EXPECT_EQ(titles(model), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(model.row(0).Rep);
    EXPECT_FALSE(model.row(1).Rep);
    EXPECT_EQ(sequences(model), (QStringList{"0", "1", "2"}));
}

TEST_F(MediaListModelTest, EdgeMovesChangeNothing) {
    // A move out of range, or from a row that does not exist, returns false and leaves the order
    // alone.
    EXPECT_FALSE(model.MoveItem(0, -1));
    EXPECT_FALSE(model.MoveItem(2, 1));
    EXPECT_FALSE(model.MoveItem(-1, 1));
    EXPECT_EQ(titles(model), (QStringList{"a", "b", "c"}));
}

TEST_F(MediaListModelTest, DraggedRowsMoveThroughMoveRows) {
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // Qt's destination is the row to insert before: rows 0 and 1 going before row 3 give c, a, b,
    // in one rowsMoved signal.
    EXPECT_TRUE(model.moveRows({}, 0, 2, {}, 3));
    EXPECT_EQ(titles(model), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(moved.count(), 1);
    // Moving row 0 before row 1 is a no-op. Two rows from row 2 run past the third row. Both
    // return false.
    EXPECT_FALSE(model.moveRows({}, 0, 1, {}, 1));
    EXPECT_FALSE(model.moveRows({}, 2, 2, {}, 0));
}

TEST_F(MediaListModelTest, ARepClickMovesTheMark) {
    // Checking the mark on row 2 clears it from row 1, so only one row holds it.
    EXPECT_TRUE(model.setData(model.index(2, MediaListModel::Rep), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(model.index(2, MediaListModel::Rep), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(model.row(1).Rep);
}

TEST_F(MediaListModelTest, SequencesSortAsNumbersAndUnnumberedRowsFollow) {
    // "10" sorts after "9", so sequences compare as numbers; the row with no sequence goes last.
    model.clear();
    model.AppendRow(row(1, "ten", "10"));
    model.AppendRow(row(2, "none"));
    model.AppendRow(row(3, "nine", "9"));
    model.AppendRow(row(4, "zero", "0"));
    model.SortBySequence();
    EXPECT_EQ(titles(model), (QStringList{"zero", "nine", "ten", "none"}));
}

TEST_F(MediaListModelTest, ATitleWithASemicolonStaysWhole) {
    // The title's semicolon must not split it. The negative key is the one rowOfKey finds, and the
    // row appended gets WebItemName as its file name.
    model.AddWebMedia(-5, MediaListModel::Title, "a;b");
    EXPECT_EQ(model.row(3).Title, "a;b");
    EXPECT_EQ(model.row(3).FileName, MediaListModel::WebItemName);
    EXPECT_EQ(model.rowOfKey(-5), 3);
}

class FillItemListTest : public ChanwizFixture {};

TEST_F(FillItemListTest, TheFirstImageBecomesTheDefaultRepresentativeItem) {
    const qint32 folder = addFolder("trip");
    addFile(folder, "notes.txt");
    addFile(folder, "beach.JPG");
    MediaListModel model;
    // Rows come back ordered by title without their extension. The ".JPG" file counts as an image
    // and is marked. FillItemList returns 0 here and -1 in the next test.
    EXPECT_EQ(model.FillItemList(*context->Conn, folder), 0);
    EXPECT_EQ(titles(model), (QStringList{"beach", "notes"}));
    EXPECT_TRUE(model.row(0).Rep);
}

TEST_F(FillItemListTest, AStoredMarkWinsAndAnEmptyFolderMarksNothing) {
    const qint32 folder = addFolder("trip");
    addFile(folder, "a.jpg");
    // Stored with padding around its title and with the mark set; the title comes back trimmed and
    // the mark beats the default image.
    addFile(folder, "b.txt", QStringLiteral(" Stored "), true);
    MediaListModel model;
    EXPECT_EQ(model.FillItemList(*context->Conn, folder), -1);
    EXPECT_TRUE(model.row(1).Rep);
    EXPECT_EQ(model.row(1).Title, "Stored");
    EXPECT_EQ(model.FillItemList(*context->Conn, addFolder("empty")), -1);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace brv::test
