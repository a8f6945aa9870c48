/*
 * Shows a folder's contents as a sortable report backed by its own QStandardItemModel. AddItem
 * builds one row of four cells: the Name cell holds the row's tag under TagRole, and each cell
 * holds a sort key under SortRole. A header click flips the order and sorts by that column. Resort
 * repeats the sort after new rows. Activating a row emits opened with that row's tag.
 */
#include "FolderFileList.h"

#include <QHeaderView>
#include <QStyle>

namespace brv {

FolderFileList::FolderFileList(QWidget* parent)
    : QTreeView(parent), m_closedFolder(QIcon::fromTheme(QStringLiteral("folder"),
                                                         style()->standardIcon(QStyle::SP_DirClosedIcon))) {
    setObjectName(QStringLiteral("ListView1"));
    m_items.setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Date")});
    m_items.horizontalHeaderItem(Size)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sorting reads the keys AddItem stores, not the shown text.
    m_items.setSortRole(SortRole);
    setModel(&m_items);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionClicked, this, &FolderFileList::ColumnClick);
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { emit opened(Tag(index.row())); });
    // Starts the image list with the closed-folder picture as image 1.
    Clear();
}

void FolderFileList::Clear() {
    m_items.removeRows(0, m_items.rowCount());
    m_images = {m_closedFolder};
}

void FolderFileList::AddItem(const QString& tag, const QStringList& texts, qint32 image) {
    QList<QStandardItem*> row;
    for (int column = Name; column <= Date; ++column) {
        // value gives an empty text for a column the list does not supply.
        const QString text = texts.value(column);
        auto* cell = new QStandardItem(text);
        // Sizes sort as numbers, the other columns as text without regard to case.
        cell->setData(column == Size ? QVariant(text.isEmpty() ? -1 : text.toLongLong())
                                     : QVariant(text.toLower()),
                      SortRole);
        row << cell;
    }
    row[Size]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row[Name]->setData(tag, TagRole);
    // Image numbers are 1-based; 0 or a number past the list leaves the row without a picture.
    if (image >= 1 && image <= m_images.size())
        row[Name]->setIcon(m_images.at(image - 1));
    m_items.appendRow(row);
}

void FolderFileList::Resort() {
    if (m_sorted)
        m_items.sort(m_sortColumn, m_order);
}

void FolderFileList::ColumnClick(int column) {
    // The order flips on every click, whatever the column; since it starts ascending, the first
    // click sorts descending.
    m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_sorted = true;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, m_order);
    Resort();
}

QString FolderFileList::Tag(int row) const {
    const QStandardItem* name = m_items.item(row, Name);
    // A row outside the model has no item and gives an empty tag.
    return name ? name->data(TagRole).toString() : QString();
}

void FolderFileList::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // A list 300 pixels wide gives each of the four columns 100.
    for (int column = Name; column <= Date; ++column)
        setColumnWidth(column, width() / 3);
}

} // namespace brv
