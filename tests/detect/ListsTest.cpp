/*
 * Checks the text form of the two key lists: cNewItems keeps every key in order, repeats included,
 * and Remove drops only the first match, while cFolderChanges keeps each key once.
 */
#include "cFolderChanges.h"
#include "cNewItems.h"

#include <gtest/gtest.h>

using namespace brv;

TEST(DetectorLists, NewItemsKeepRepeats) {
    cNewItems items;
    EXPECT_EQ(items.GetList(), "");
    for (const qint32 key : {12, 15, 12, 31})
        items.Add(key);
    EXPECT_EQ(items.GetList(), "12;15;12;31");
    items.Remove(12);
    EXPECT_EQ(items.GetList(), "15;12;31");
    // Removing a key that is not in the list leaves the list unchanged.
    items.Remove(99);
    EXPECT_EQ(items.GetList(), "15;12;31");
}

TEST(DetectorLists, FolderChangesListEachKeyOnce) {
    cFolderChanges changes;
    for (const qint32 key : {12, 15, 12, 31})
        changes.Add(key);
    EXPECT_EQ(changes.GetList(), "12;15;31");
    changes.Remove(15);
    changes.Remove(99);
    EXPECT_EQ(changes.GetList(), "12;31");
    changes.RemoveAll();
    EXPECT_EQ(changes.GetList(), "");
    EXPECT_TRUE(changes.Items().isEmpty());
}
