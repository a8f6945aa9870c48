#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace brv {

class DbConnection;

// The console's channel list: one row per netcast folder, with the channel's title and the folder. A refresh
// keeps every row found again in its place, adds new folders at the end and drops the ones gone.
class ChannelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, FolderColumn, ColumnCount };
    enum Role { KeyRole = Qt::UserRole + 1, PathRole };

    struct Item {
        qint32 key = 0;
        // Folders.Folder as stored.
        QString path;
        QString title;
        QString display;

        bool operator==(const Item&) const = default;
    };

    explicit ChannelListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Item& item(int row) const { return m_items.at(row); }
    QList<qint32> keys() const;

    // Brings the list in step with Folders and Channels. False when there is no folder at all: the list then
    // keeps its rows until a refresh finds folders again. documentsPath gives the "My Documents" texts.
    bool FillFolderList(DbConnection& db, const QString& documentsPath);

    // A folder inside the documents folder shows as "My Documents" and the rest of its path.
    static QString DisplayText(const QString& folder, const QString& documentsPath);

private:
    int rowOf(qint32 key) const;

    QList<Item> m_items;
};

} // namespace brv
