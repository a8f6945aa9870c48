/*
 * Shows the channel's invitation choices and hands every change to the wizard, which keeps the
 * addresses. Each action stores the typed text and the address-book selection, calls the wizard,
 * then reloads so the widgets show the wizard's new lists. load rebuilds both lists from scratch
 * each time.
 */
#include "SubscribersPanel.h"

#include "ChannelWizard.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace brv {

namespace {

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* result = new QPushButton(caption, parent);
    result->setObjectName(name);
    result->setToolTip(QStringLiteral("Invite the subscribers in the box above to this Channel"));
    return result;
}

} // namespace

SubscribersPanel::SubscribersPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelInviteSubscribers"), parent), m_typed(new QLineEdit(this)),
      m_addressBook(new QListWidget(this)), m_invitations(new QTableWidget(0, 2, this)) {
    auto* intro = new QLabel(
        QStringLiteral(
            "To invite people to subscribe to this Channel, enter an email address in the box at the top "
            "left and click its 'Invite' button (separate multiple addresses with semi-colons (;)).  Or, "
            "select addresses in the list on the bottom left and click its 'Invite' button.  To remove a "
            "subscriber from the invitation list, select the address on the right and click the "
            "'Uninvite' button."),
        this);
    intro->setObjectName(QStringLiteral("Label10"));
    intro->setWordWrap(true);
    m_typed->setObjectName(QStringLiteral("TxtAddFriend"));
    m_addressBook->setObjectName(QStringLiteral("cLstAddressbook"));
    m_addressBook->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_invitations->setObjectName(QStringLiteral("cLstInvitation"));
    m_invitations->setHorizontalHeaderLabels(
        {QStringLiteral("Subscriber"), QStringLiteral("Send Invitation")});
    // Rows are picked whole and never edited in place; the table only mirrors the wizard's list.
    m_invitations->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_invitations->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_invitations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_invitations->verticalHeader()->hide();
    m_invitations->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* add = button(QStringLiteral("CmdAdd"), QStringLiteral("&Invite>>"), this);
    auto* invite = button(QStringLiteral("CmdInvite"), QStringLiteral("&Invite>>"), this);
    auto* uninvite = button(QStringLiteral("CmdUninvite"), QStringLiteral("<<Uninvite"), this);

    // Stored first so the wizard reads the current box and selection; if the wizard leaves
    // addresses in TypedAddresses, focus goes back to the box.
    const auto inviteTyped = [this] {
        store();
        m_wizard.InviteTyped();
        load();
        if (!m_wizard.TypedAddresses.isEmpty())
            m_typed->setFocus();
    };
    const auto inviteSelected = [this] {
        store();
        m_wizard.InviteSelected();
        load();
    };
    // Table rows match indexes in the wizard's invitation list, because load fills the table in
    // that order.
    const auto uninviteSelected = [this] {
        QList<int> rows;
        for (const QModelIndex& index : m_invitations->selectionModel()->selectedRows())
            rows << index.row();
        m_wizard.UninviteSelected(rows);
        load();
    };
    connect(add, &QPushButton::clicked, this, inviteTyped);
    // Enter in the address box invites, as the button beside it does.
    takeEnter(m_typed, [inviteTyped] {
        inviteTyped();
        return true;
    });
    connect(invite, &QPushButton::clicked, this, inviteSelected);
    // Double-clicking an address-book entry or an invitation row acts like the matching button.
    connect(m_addressBook, &QListWidget::itemDoubleClicked, this, inviteSelected);
    connect(uninvite, &QPushButton::clicked, this, uninviteSelected);
    connect(m_invitations, &QTableWidget::itemDoubleClicked, this, uninviteSelected);

    auto* layout = new QGridLayout(this);
    layout->addWidget(intro, 0, 0, 1, 3);
    layout->addWidget(m_typed, 1, 0);
    layout->addWidget(add, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Address Book"), this), 2, 0);
    layout->addWidget(m_addressBook, 3, 0);
    layout->addWidget(invite, 3, 1, Qt::AlignTop);
    auto* title = new QLabel(QStringLiteral("Invitation List"), this);
    layout->addWidget(title, 1, 2);
    layout->addWidget(uninvite, 2, 2, Qt::AlignLeft);
    layout->addWidget(m_invitations, 3, 2);
    // Columns 0 and 2 share the spare width; the button column keeps its size.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
}

// Indexes of the selected items in ascending order: with items 0 and 2 selected, the result is {0,
// 2}.
QList<int> SubscribersPanel::selectedRows(QListWidget* list) const {
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows << i;
    return rows;
}

void SubscribersPanel::load() {
    m_typed->setText(m_wizard.TypedAddresses);
    m_addressBook->clear();
    // Cleared first, since addItems appends and would otherwise repeat the book.
    m_addressBook->addItems(m_wizard.subscribers().AddressBook());
    const auto& invitations = m_wizard.subscribers().Invitations();
    // Setting the count drops rows beyond the new list and adds any new ones; every row's items
    // are then replaced below.
    m_invitations->setRowCount(int(invitations.size()));
    for (int i = 0; i < invitations.size(); ++i) {
        m_invitations->setItem(i, 0, new QTableWidgetItem(invitations.at(i).Address));
        auto* send = new QTableWidgetItem;
        send->setCheckState(invitations.at(i).Send ? Qt::Checked : Qt::Unchecked);
        // Without ItemIsUserCheckable, the check shows the invitation's Send flag but a click
        // cannot change it.
        send->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_invitations->setItem(i, 1, send);
    }
}

void SubscribersPanel::store() {
    // The invitation table is not stored, because in this panel its contents change only through
    // the wizard's invite and uninvite calls.
    m_wizard.TypedAddresses = m_typed->text();
    m_wizard.AddressBookSelection = selectedRows(m_addressBook);
}

} // namespace brv
