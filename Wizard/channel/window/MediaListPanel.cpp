/*
 * Lists the channel's media from the wizard's model in a table. A row is picked there and moved,
 * either with the arrow buttons or by dragging, and the picked row's file is previewed. The
 * wizard's SelectedRow mirrors the current row: the selection signal and store write it, and load
 * restores it. FilePathByKey, which the media item panel also uses, looks up an item's file path
 * in the database.
 */
#include "MediaListPanel.h"

#include "ChannelWizard.h"
#include "ItemPreview.h"
#include "store/DbConnection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace brv {

// Keys of zero or below have no file and give an empty path, which the preview shows as nothing.
QString FilePathByKey(ChannelWizard& wizard, qint32 key) {
    if (key <= 0)
        return {};
    return wizard.settings()
        .Conn->scalar(QStringLiteral("select [path] from files where [key]=?"), {key})
        .toString();
}

MediaListPanel::MediaListPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelMediaList"), parent), m_list(new QTableView(this)),
      m_up(new QToolButton(this)), m_down(new QToolButton(this)),
      m_preview(new ItemPreview(QStringLiteral("LEAD1"), QStringLiteral("CmdOpenItem"), this)) {
    auto* intro = new QLabel(
        QStringLiteral(
            "You can change the order/sequence of media in the Channel by selecting a media item and "
            "using the Move up/down arrows. When you click 'Next' you will be able to edit the Title and "
            "Description of the media item that is highlighted."),
        this);
    intro->setObjectName(QStringLiteral("Label5"));
    intro->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("cLstItems"));
    // The table views the wizard's own model, so moves and drags reorder the wizard's media
    // directly.
    m_list->setModel(&wizard.media());
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDragEnabled(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(false);
    // Link and Sequence stay in the model but are hidden, and Description takes the spare width.
    m_list->setColumnHidden(MediaListModel::Link, true);
    m_list->setColumnHidden(MediaListModel::Sequence, true);
    m_list->horizontalHeader()->setSectionResizeMode(MediaListModel::Description, QHeaderView::Stretch);
    m_up->setObjectName(QStringLiteral("CmdUp"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setToolTip(QStringLiteral("Move the selected item up."));
    m_down->setObjectName(QStringLiteral("CmdDown"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setToolTip(QStringLiteral("Move the selected item down."));
    connect(m_up, &QToolButton::clicked, this, [this] { move(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { move(1); });
    // Every change of current row, whether by mouse, by keys or by load, updates SelectedRow at
    // once and previews that row. An invalid index gives -1, which clears the preview.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                m_wizard.SelectedRow = current.isValid() ? current.row() : -1;
                preview(m_wizard.SelectedRow);
            });

    auto* arrows = new QVBoxLayout;
    auto* moveLabel = new QLabel(QStringLiteral("Move Item"), this);
    moveLabel->setObjectName(QStringLiteral("Label14"));
    arrows->addWidget(moveLabel);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    arrows->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 3);
    row->addLayout(arrows);
    row->addWidget(m_preview, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row, 1);
}

void MediaListPanel::load() {
    const int row = m_wizard.SelectedRow;
    // A stored row outside the model, such as -1, leaves the selection as it is.
    if (row >= 0 && row < m_wizard.media().rowCount())
        m_list->selectionModel()->setCurrentIndex(
            m_wizard.media().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MediaListPanel::store() {
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    // The current index is read again, so SelectedRow becomes -1 when no row is current.
    m_wizard.SelectedRow = current.isValid() ? current.row() : -1;
}

void MediaListPanel::clearPreview() {
    m_preview->clear();
}

void MediaListPanel::move(int direction) {
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    // Nothing happens when no row is current or MoveItem returns false. Otherwise the selection
    // follows the item to its new row; for example, row 3 moved down becomes row 4.
    if (!current.isValid() || !m_wizard.media().MoveItem(current.row(), direction))
        return;
    m_list->selectionModel()->setCurrentIndex(m_wizard.media().index(current.row() + direction, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
}

void MediaListPanel::preview(int row) {
    // A row out of range, including -1 for no selection, clears the preview.
    if (row < 0 || row >= m_wizard.media().rowCount()) {
        m_preview->clear();
        return;
    }
    m_preview->showFile(FilePathByKey(m_wizard, m_wizard.media().row(row).Key));
}

} // namespace brv
