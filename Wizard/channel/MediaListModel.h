#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace brv {

class DbConnection;

// One media item of the channel as the wizard edits it: a local file (positive key, its Files key) or a
// web item (the negative of the service's key).
struct MediaRow {
    QString FileName;
    QString Title;
    QString Description;
    QString Link;
    QString Sequence;
    bool Rep = false;
    qint32 Key = 0;
    // "0" loaded from the Files table, "1" once the service returned the item's title.
    QString Tag;
};

// The channel's media in channel order: the working copy of every item's data for the whole wizard.
// Rows can be dragged to a new place; every move renumbers the Sequence cells.
class MediaListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FileName = 0, Title, Description, Link, Sequence, Rep, ColumnCount };
    static inline const QString WebItemName = QStringLiteral("Web Media Item");

    explicit MediaListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    const QList<MediaRow>& rows() const { return m_rows; }
    const MediaRow& row(int index) const { return m_rows.at(index); }
    // -1 when no row has the key.
    int rowOfKey(qint32 key) const;

    void clear();
    // Refills from the folder's Files rows; the row that should become the representative item when none
    // was stored as such (the first image, else row 0), or -1 when a row already carries the mark or the
    // list is empty.
    int FillItemList(DbConnection& db, qint32 folderKey);
    void AppendRow(const MediaRow& row);
    // Appends a web row with one cell set; column Rep marks it as the representative item.
    int AddWebMedia(qint32 nKey, int nColumn, const QString& cData);
    void SetCell(int row, int column, const QString& text);
    void SetTag(int row, const QString& tag);
    // Swaps the row with its neighbour (-1 up, 1 down); false when there is none.
    bool MoveItem(int nIndex, int nDir);
    void SetTokenFlag(int nIndex);
    void ClearTokenFlags();
    void Renumber();
    // Orders the rows by their Sequence as numbers; rows without one follow, in their order.
    void SortBySequence();

private:
    QList<MediaRow> m_rows;
};

} // namespace brv
