/*
 * Lists the stored messages with date, subject and read mark, and opens one in the read window on
 * a double-click. LoadMessages rebuilds the rows from cTxMessageList, and each row keeps its
 * message's key and date in item data of column 0. Ticking a mark goes straight to SetAck through
 * markChanged. Opening is deferred by a single-shot timer. ShowMessage then applies the reader's
 * answer and always rebuilds the list. m_filling is set during a rebuild so that item changes
 * raised by the fill are not taken as user ticks.
 */
#include "FrmMessages.h"

#include "DialogLook.h"
#include "FrmReadMessage.h"
#include "Prompter.h"
#include "cTxMessageList.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brv {

namespace {

// Item data roles on column 0: the message key that ShowMessage and markChanged read back, and the
// raw date that sorting compares.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kDateRole = Qt::UserRole + 1;
constexpr int kDateColumn = 0;

// A row of the list: the date column sorts by the message's date, not by the text that shows it.
class MessageRow : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item not yet placed in a tree has no sort column, so it compares by date.
        const int column = treeWidget() ? treeWidget()->sortColumn() : kDateColumn;
        if (column == kDateColumn)
            return data(kDateColumn, kDateRole).toDateTime() <
                   other.data(kDateColumn, kDateRole).toDateTime();
        // Other columns compare their shown text in the user's locale order.
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

} // namespace

FrmMessages::FrmMessages(cTxMessageList& list, DbConnection& conn, QWidget* parent)
    : QDialog(parent), m_list(list), m_conn(conn) {
    setObjectName(QStringLiteral("FrmMessages"));
    ApplyDialogLook(*this, QStringLiteral("Brisvane Message Center"), 8400, 4800);
    auto* layout = new QVBoxLayout(this);
    m_view = new QTreeWidget(this);
    m_view->setObjectName(QStringLiteral("ctList1"));
    m_view->setRootIsDecorated(false);
    m_view->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Subject")});
    m_view->header()->setStretchLastSection(true);
    // Rows stay in the order they were stored until the user sorts them by a column.
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    layout->addWidget(m_view);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("CmdOK"));
    layout->addWidget(ok, 0, Qt::AlignRight);

    m_openTimer.setObjectName(QStringLiteral("Timer1"));
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(10);
    // The double-click only starts this 10 ms timer. The reader window and the clear() in
    // LoadMessages therefore run after the view has finished delivering the click, not inside its
    // signal. The row opened is whichever is current when the timer fires.
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (QTreeWidgetItem* item = m_view->currentItem())
            ShowMessage(item->data(0, kKeyRole).toInt());
    });
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, [this] { m_openTimer.start(); });
    connect(m_view, &QTreeWidget::itemChanged, this, &FrmMessages::markChanged);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitAndCenter(*this);
    // Long subjects need more room than the designed size gives: the user may widen the window.
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
}

// Raised so that markChanged ignores itemChanged signals caused by building the rows.
void FrmMessages::LoadMessages() {
    m_filling = true;
    m_view->clear();
    // The list is read again on every fill, so rows reflect what the list holds now, not what it
    // held when the window opened.
    m_list.Load();
    for (const auto& message : m_list.Messages) {
        auto* item = new MessageRow;
        item->setText(kDateColumn, message->dateText());
        item->setData(kDateColumn, kDateRole, message->msgdate);
        item->setText(1, message->subject);
        item->setData(kDateColumn, kKeyRole, message->Key);
        // Column 0 carries both the date text and the check box for the message's Ack mark.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kDateColumn, message->Ack ? Qt::Checked : Qt::Unchecked);
        m_view->addTopLevelItem(item);
    }
    m_view->resizeColumnToContents(0);
    m_filling = false;
}

void FrmMessages::markChanged(QTreeWidgetItem* item) {
    if (m_filling)
        return;
    // The key travels as item data, so the row's text plays no part in finding the message.
    m_list.SetAck(item->data(0, kKeyRole).toInt(), item->checkState(0) == Qt::Checked);
}

void FrmMessages::ShowMessage(int key) {
    const std::shared_ptr<cTxMessage> message = m_list.find(key);
    // The message may no longer be in the list. A rebuild then drops its stale row and nothing
    // opens.
    if (!message) {
        LoadMessages();
        return;
    }
    FrmReadMessage reader(message, this);
    reader.exec();
    const ReadMessageResult result = reader.readResult();
    // Applied for every answer, including Closed from the close box. A Delete answer is also
    // removed from the list before the rebuild.
    message->ApplyReadResult(m_conn, result);
    if (result == ReadMessageResult::Delete)
        m_list.Delete(message->Key);
    LoadMessages();
}

void ShowMessageCenter(cTxMessageList& list, DbConnection& conn) {
    // Loaded here only to decide whether to open. LoadMessages loads once more when it fills the
    // window.
    list.Load();
    if (list.Messages.isEmpty()) {
        Prompter::current().message(QStringLiteral("There are no messages to display."), Prompter::OkOnly,
                                    Prompter::Information, QStringLiteral("No Messages"));
        return;
    }
    // No parent: the window stands alone, is shown modeless and frees itself on close, so the
    // caller keeps no pointer.
    auto* window = new FrmMessages(list, conn);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->LoadMessages();
    window->show();
}

} // namespace brv
