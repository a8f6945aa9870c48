#pragma once

#include "cIconMgr.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace brv {

// The folder chooser's list of what a place holds, as a report with the columns Name, Size, Type and Date,
// each a third of the list's width. Each row carries a tag that tells what it is (see SelectFolderPanel).
// A click on a column's header sorts by that column, the order flipping with every click; the list stays
// sorted from then on.
class FolderFileList : public QTreeView {
    Q_OBJECT
public:
    enum Column { Name, Size, Type, Date };
    enum Role { TagRole = Qt::UserRole + 1, SortRole };

    explicit FolderFileList(QWidget* parent = nullptr);

    // Empties the list and starts its image list afresh with the closed-folder picture alone.
    void Clear();
    ImageList& Images() { return m_images; }
    // A row with the texts of the four columns and the picture of that number, none for 0.
    void AddItem(const QString& tag, const QStringList& texts, qint32 image);
    // Sorts the rows again after they were added, when sorting is on.
    void Resort();
    void ColumnClick(int column);
    QString Tag(int row) const;
    QStandardItemModel& Items() { return m_items; }

signals:
    // A row was double-clicked (or opened with the keyboard).
    void opened(const QString& tag);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStandardItemModel m_items;
    ImageList m_images;
    QIcon m_closedFolder;
    bool m_sorted = false;
    int m_sortColumn = Name;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

} // namespace brv
