/*
 * A table model over a list of MediaRow values, with five text columns and a checkable Rep column
 * marking the representative item. FillItemList loads the rows of one folder from the Files table,
 * and AppendRow and AddWebMedia add rows at the end. SetCell, SetTokenFlag and Renumber change
 * cells and emit dataChanged. MoveItem and drag moves both go through moveRows, which renumbers
 * the Sequence cells afterwards. Views can only check Rep; text cells change only through SetCell.
 */
#include "MediaListModel.h"

#include "Standard_Functions.h"
#include "pictures/MFreeImage.h"
#include "store/DbConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace brv {

namespace {

// Any column other than the four text columns maps to Sequence, including Rep. Callers keep Rep
// away: data answers it first and SetCell refuses it.
QString& cellOf(MediaRow& row, int column) {
    switch (column) {
    case MediaListModel::FileName:
        return row.FileName;
    case MediaListModel::Title:
        return row.Title;
    case MediaListModel::Description:
        return row.Description;
    case MediaListModel::Link:
        return row.Link;
    default:
        return row.Sequence;
    }
}

} // namespace

MediaListModel::MediaListModel(QObject* parent) : QAbstractTableModel(parent) {}

int MediaListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MediaListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MediaListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // A copy, because cellOf takes a non-const row.
    MediaRow row = m_rows.at(index.row());
    // The Rep column answers only the check state.
    if (index.column() == Rep)
        return role == Qt::CheckStateRole ? QVariant(row.Rep ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cellOf(row, index.column());
    // Every text column gives the row's Key under UserRole.
    if (role == Qt::UserRole)
        return row.Key;
    return {};
}

QVariant MediaListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed in Column order.
    static const char* const headings[] = {"File Name", "Media Title", "Description",
                                           "Link",      "Sequence",    "Rep"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(headings[section]) : QVariant();
}

Qt::ItemFlags MediaListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Items are not editable, so views open no editors on the text cells.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == Rep)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool MediaListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Rep || role != Qt::CheckStateRole)
        return false;
    // Unchecking is accepted but changes nothing: a row stays marked until another row is checked.
    if (value.toInt() == Qt::Checked)
        SetTokenFlag(index.row());
    return true;
}

int MediaListModel::rowOfKey(qint32 key) const {
    // Linear search; the first row with the key wins.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).Key == key)
            return i;
    return -1;
}

void MediaListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int MediaListModel::FillItemList(DbConnection& db, qint32 folderKey) {
    beginResetModel();
    m_rows.clear();
    QSqlQuery query = db.query(QStringLiteral("select [key], [filename], [title], [tokenmedia] from files "
                                              "where [folderkey]=? order by [sequence], [filename]"),
                               {folderKey});
    bool marked = false;
    while (query.next()) {
        MediaRow row;
        // Names and titles are trimmed; a null title becomes the file name without its extension.
        row.FileName = query.value(1).toString().trimmed();
        row.Title = query.value(2).isNull() ? StripExtension(row.FileName).trimmed()
                                            : query.value(2).toString().trimmed();
        row.Key = query.value(0).toInt();
        // Every row stored with a nonzero tokenmedia keeps its mark, even when there are several.
        row.Rep = query.value(3).toInt() != 0;
        row.Tag = QStringLiteral("0");
        marked = marked || row.Rep;
        m_rows.append(row);
    }
    int chosen = -1;
    // With no stored mark, the first image file is chosen, else row 0, and its index is returned
    // so the caller can store it.
    if (!marked && !m_rows.isEmpty()) {
        const auto image = std::find_if(m_rows.begin(), m_rows.end(),
                                        [](const MediaRow& row) { return IsImageFile(row.FileName); });
        chosen = image == m_rows.end() ? 0 : int(image - m_rows.begin());
        m_rows[chosen].Rep = true;
    }
    endResetModel();
    return chosen;
}

void MediaListModel::AppendRow(const MediaRow& row) {
    // New rows always go at the end.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
}

int MediaListModel::AddWebMedia(qint32 nKey, int nColumn, const QString& cData) {
    MediaRow row;
    row.FileName = WebItemName;
    row.Key = nKey;
    AppendRow(row);
    const int index = int(m_rows.size()) - 1;
    // Column Rep makes the new row the only marked one. Title through Sequence set that cell, and
    // FileName or any other column leaves the row as appended.
    if (nColumn == Rep)
        SetTokenFlag(index);
    else if (nColumn > FileName && nColumn < Rep)
        SetCell(index, nColumn, cData);
    return index;
}

void MediaListModel::SetCell(int row, int column, const QString& text) {
    // Rep and out-of-range cells are ignored.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= Rep)
        return;
    cellOf(m_rows[row], column) = text;
    emit dataChanged(index(row, column), index(row, column));
}

void MediaListModel::SetTag(int row, const QString& tag) {
    // No signal: Tag is shown in no column.
    if (row >= 0 && row < m_rows.size())
        m_rows[row].Tag = tag;
}

bool MediaListModel::MoveItem(int nIndex, int nDir) {
    // nDir is added as it stands, so any step within the list is accepted, not only -1 or 1.
    const int target = nIndex + nDir;
    if (nIndex < 0 || nIndex >= m_rows.size() || target < 0 || target >= m_rows.size() || nDir == 0)
        return false;
    // moveRows takes the row the item goes before. Moving row 2 down gives 4; after removal, 4 − 1
    // = 3 is where it lands.
    return moveRows({}, nIndex, 1, {}, nDir > 0 ? target + 1 : target);
}

bool MediaListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                              const QModelIndex& destinationParent, int destinationChild) {
    // Moves onto the rows' own place are refused, as beginMoveRows would refuse them.
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0 ||
        sourceRow + count > m_rows.size() || destinationChild < 0 || destinationChild > m_rows.size() ||
        (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild);
    const QList<MediaRow> moved = m_rows.mid(sourceRow, count);
    m_rows.remove(sourceRow, count);
    // Once the rows are removed, a later destination shifts back by count.
    const int insertAt = destinationChild > sourceRow ? destinationChild - count : destinationChild;
    for (int i = 0; i < count; ++i)
        m_rows.insert(insertAt + i, moved.at(i));
    endMoveRows();
    // Sequence cells follow the new order after every move.
    Renumber();
    return true;
}

void MediaListModel::SetTokenFlag(int nIndex) {
    // Any index outside the list, such as -1 from ClearTokenFlags, clears every mark.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].Rep = i == nIndex;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Rep), index(int(m_rows.size()) - 1, Rep));
}

void MediaListModel::ClearTokenFlags() {
    SetTokenFlag(-1);
}

void MediaListModel::Renumber() {
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].Sequence = QString::number(i);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Sequence), index(int(m_rows.size()) - 1, Sequence));
}

void MediaListModel::SortBySequence() {
    // A reset, because the whole order may change. Sequence cells are not renumbered.
    beginResetModel();
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const MediaRow& a, const MediaRow& b) {
        bool aNumber = false;
        bool bNumber = false;
        const qint64 aValue = a.Sequence.trimmed().toLongLong(&aNumber);
        const qint64 bValue = b.Sequence.trimmed().toLongLong(&bNumber);
        // Numeric sequences come before the rest.
        if (aNumber != bNumber)
            return aNumber;
        // Rows without a number compare equal, so the stable sort keeps their order: "10", "x",
        // "2", "1" becomes "1", "2", "10", "x".
        return aNumber && aValue < bValue;
    });
    endResetModel();
}

} // namespace brv
