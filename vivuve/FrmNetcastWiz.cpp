/*
 * Builds the console's fixed-size window: a banner, a toolbar made from the ConsoleCommands table,
 * and a stack showing either the channel table or a one-cell hint. The channel table is bound to
 * the console's model. Every toolbar action passes its index and the selection at click time to
 * ConsoleCommands::Run. Double-clicking a channel starts the wizard with its path; double-clicking
 * the hint starts it with the hint's path. The console's hasChannelsChanged signal switches the
 * stack and enables or disables the channel buttons together, and closeRequested closes the
 * window.
 */
#include "FrmNetcastWiz.h"

#include "BRV_UI_API.h"
#include "Console.h"
#include "ConsoleStart.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace brv {

namespace {

const QString kHint = QStringLiteral(
    "To begin Netcasting a Channel, click the 'New' button above and follow the instructions.");
// This path is passed to the wizard when the hint is double-clicked, and is also kept on the hint
// cell's UserRole.
const QString kHintPath = QStringLiteral("/B");
// 9630 × 6120 twips.
const QSize kWindowSize(642, 408);

// Names of the form toolbarButtonN let toolbarAction find a button by index through findChild;
// index 11 gives toolbarButton11.
QString actionName(int index) {
    return QStringLiteral("toolbarButton%1").arg(index);
}

QWidget* banner(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 8, 0);
    auto* image = new QLabel(QStringLiteral("Brisvane"), row);
    image->setObjectName(QStringLiteral("Image1"));
    image->setStyleSheet(QStringLiteral("font: bold 22pt 'Arial'; color: #27548a;"));
    auto* label = new QLabel(QStringLiteral("My Channels Console"), row);
    label->setObjectName(QStringLiteral("Label7"));
    label->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(image);
    layout->addStretch();
    layout->addWidget(label);
    row->setFixedHeight(57);
    return row;
}

} // namespace

// CustomizeWindowHint limits the frame to the hints listed, so the window gets a title, minimise
// and close but no maximise.
FrmNetcastWiz::FrmNetcastWiz(Console& console, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_console(console), m_toolbar(new QToolBar(this)), m_lists(new QStackedWidget(this)),
      m_channels(new QTableView(m_lists)), m_hint(new QTableWidget(1, 1, m_lists)) {
    setObjectName(QStringLiteral("FrmNetcastWiz"));
    setWindowTitle(kConsoleTitle);
    setFixedSize(kWindowSize);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2));
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    m_channels->setObjectName(QStringLiteral("ctList1"));
    // The view does not own the model, so the console must outlive this window; main declares the
    // console first for that reason.
    m_channels->setModel(&m_console.model());
    m_channels->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With single-row selection, selection() can take the first selected row as the one channel.
    m_channels->setSelectionMode(QAbstractItemView::SingleSelection);
    m_channels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_channels->verticalHeader()->hide();
    m_channels->horizontalHeader()->setStretchLastSection(true);
    m_channels->setColumnWidth(ChannelListModel::TitleColumn, 240);
    m_hint->setObjectName(QStringLiteral("ctList2"));
    m_hint->setHorizontalHeaderLabels({QStringLiteral("Channel Information")});
    m_hint->horizontalHeader()->setStretchLastSection(true);
    m_hint->verticalHeader()->hide();
    m_hint->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* hint = new QTableWidgetItem(kHint);
    hint->setData(Qt::UserRole, kHintPath);
    m_hint->setItem(0, 0, hint);
    m_lists->addWidget(m_channels);
    // The list is added first and the hint second, but showChannels picks the page by widget, not
    // by position.
    m_lists->addWidget(m_hint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(banner(this));
    layout->addWidget(m_toolbar);
    layout->addWidget(m_lists, 1);
    buildToolbar();

    connect(m_channels, &QTableView::doubleClicked, this, &FrmNetcastWiz::listDoubleClicked);
    connect(m_hint, &QTableWidget::cellDoubleClicked, this,
            [] { ConsoleCommands::StartChannelWiz({kHintPath}); });
    connect(&m_console, &Console::hasChannelsChanged, this, &FrmNetcastWiz::showChannels);
    connect(&m_console, &Console::closeRequested, this, &QWidget::close);
    // Sets the first page and button state, since the signal connected above reports only changes
    // made from now on.
    showChannels(m_console.hasChannels());
}

void FrmNetcastWiz::buildToolbar() {
    m_toolbar->setObjectName(QStringLiteral("ctToolBar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QMenu* web = nullptr;
    for (const ToolbarEntry& entry : ConsoleCommands::Toolbar()) {
        if (entry.isSeparator()) {
            m_toolbar->addSeparator();
            continue;
        }
        auto* action = new QAction(entry.displayCaption(), this);
        action->setObjectName(actionName(entry.index));
        action->setToolTip(entry.tooltip);
        const int index = entry.index;
        // The selection is read when the button is clicked, not when the toolbar is built.
        connect(action, &QAction::triggered, this,
                [this, index] { m_console.commands().Run(index, selection()); });
        if (entry.index == int(ToolbarButton::Web)) {
            // The web pages stand one level below "Web", as its drop-down entries.
            web = new QMenu(this);
            action->setMenu(web);
            m_toolbar->addAction(action);
            // InstantPopup makes a click on Web open its drop-down at once.
            if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)))
                button->setPopupMode(QToolButton::InstantPopup);
        } else if (web && entry.index > int(ToolbarButton::Web) &&
                   entry.index <= int(ToolbarButton::ViewAsSubscriber)) {
            // Menu entries take one line, so displayCaption's line breaks go back to blanks;
            // "Change Folder" style captions read on a single line.
            action->setText(entry.displayCaption().replace(QLatin1Char('\n'), QLatin1Char(' ')));
            web->addAction(action);
        } else {
            m_toolbar->addAction(action);
        }
    }
}

void FrmNetcastWiz::showInFront(int milliseconds) {
    // The timer is parented to the window, so the reset is dropped if the window is destroyed
    // first.
    SetTopMost(*this, true);
    show();
    raise();
    activateWindow();
    QTimer::singleShot(milliseconds, this, [this] { SetTopMost(*this, false); });
}

QAction* FrmNetcastWiz::toolbarAction(int index) const {
    return findChild<QAction*>(actionName(index));
}

std::optional<ChannelSelection> FrmNetcastWiz::selection() const {
    // Without channels the table is hidden behind the hint, so any row still selected in it is
    // ignored.
    if (!m_console.hasChannels())
        return std::nullopt;
    const QModelIndexList rows = m_channels->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const ChannelListModel::Item& item = m_console.model().item(rows.first().row());
    return ChannelSelection{item.key, item.path};
}

void FrmNetcastWiz::SetToolbarEnable(bool enabled) {
    for (const int index : ConsoleCommands::ChannelButtons()) {
        // An index with no button, such as a separator's, is skipped.
        if (QAction* action = toolbarAction(index))
            action->setEnabled(enabled);
    }
}

void FrmNetcastWiz::showChannels(bool hasChannels) {
    // The cast gives both arms of the conditional the common type QWidget*.
    m_lists->setCurrentWidget(hasChannels ? static_cast<QWidget*>(m_channels) : m_hint);
    SetToolbarEnable(hasChannels);
}

void FrmNetcastWiz::listDoubleClicked(const QModelIndex& index) {
    // Only a valid index names a row whose path can be read from the model.
    if (index.isValid())
        ConsoleCommands::StartChannelWiz({m_console.model().item(index.row()).path});
}

} // namespace brv
