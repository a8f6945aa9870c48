/*
 * A two-column table model over the netcast folders. FillFolderList reads the folders joined with
 * their channels and merges the result into the rows by folder key, so rows found again keep their
 * place and only changed rows are redrawn. data gives the title or the display path as text, and
 * the key and the stored path through its own roles.
 */
#include "ChannelListModel.h"

#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>

namespace brv {

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

int ChannelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip repeats the cell's text; every column but the title shows the display path.
        return index.column() == TitleColumn ? item.title : item.display;
    case KeyRole:
        return item.key;
    case PathRole:
        return item.path;
    default:
        return {};
    }
}

QVariant ChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == TitleColumn ? QStringLiteral("Channel Title") : QStringLiteral("Channel Folder");
}

QList<qint32> ChannelListModel::keys() const {
    QList<qint32> result;
    for (const Item& item : m_items)
        result << item.key;
    return result;
}

QString ChannelListModel::DisplayText(const QString& folder, const QString& documentsPath) {
    // Example: documents "/home/u/Documents/" cleans to "/home/u/Documents"; folder
    // "/home/u/Documents/Show" then shows as "My Documents/Show", while "/home/u/DocumentsOld" is
    // left as it is, because the prefix must end at a slash.
    const QString documents = QDir::cleanPath(documentsPath.trimmed());
    // An empty, root or current-folder documents path is not taken as a documents folder, so the
    // folder shows unchanged.
    if (documents.isEmpty() || documents == QLatin1String("/") || documents == QLatin1String("."))
        return folder;
    if (folder != documents && !folder.startsWith(documents + QLatin1Char('/')))
        return folder;
    return QStringLiteral("My Documents") + folder.mid(documents.size());
}

// Linear search by folder key; -1 when no row has it.
int ChannelListModel::rowOf(qint32 key) const {
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).key == key)
            return row;
    }
    return -1;
}

bool ChannelListModel::FillFolderList(DbConnection& db, const QString& documentsPath) {
    QSqlQuery rows = db.query(QStringLiteral(
        "select folders.[key], folders.[folder], channels.[title] from folders left join channels "
        "on channels.[folderkey]=folders.[key] order by channels.[title] asc"));
    QList<Item> found;
    while (rows.next()) {
        const QString path = NullToString(rows.value(1));
        found.append(
            {rows.value(0).toInt(), path, NullToString(rows.value(2)), DisplayText(path, documentsPath)});
    }
    // A failed or empty query yields no rows, and then nothing is touched, so the view keeps its
    // old rows.
    if (found.isEmpty())
        return false;

    QSet<qint32> seen;
    for (const Item& row : found) {
        // seen collects every key of this read; rows whose key is not in it are removed below. A
        // folder joined to several channel rows keeps one row, overwritten by the later one.
        seen.insert(row.key);
        const int at = rowOf(row.key);
        if (at < 0) {
            beginInsertRows({}, int(m_items.size()), int(m_items.size()));
            m_items.append(row);
            endInsertRows();
            continue;
        }
        // The list is read again every few seconds: a row that is the same is not drawn again.
        if (m_items.at(at) == row)
            continue;
        m_items[at] = row;
        emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
    }
    // Walks backwards so that removing a row does not shift the rows still to be checked.
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (seen.contains(m_items.at(row).key))
            continue;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }
    return true;
}

} // namespace brv
