/*
 * Keeps three lists for a channel and keeps them consistent: the address book, the invitation rows
 * and the addresses removed in this run. Invitations and the book compare addresses trimmed and
 * case-insensitively, while the removed list holds trimmed upper-case forms. Inviting an address
 * takes it off the removed list, and removing a row puts it there. InvitationListString joins both
 * lists into one text.
 */
#include "Subscribers.h"

#include <algorithm>

namespace brv {

namespace {

bool sameAddress(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Removes every space, including those inside an address, but leaves other blanks such as tabs.
QString withoutBlanks(QString text) {
    return text.remove(QLatin1Char(' '));
}

} // namespace

void Subscribers::StartChannel(qint32 folderKey) {
    m_invitations.clear();
    if (folderKey != m_folderKey)
        m_removed.clear();
    m_folderKey = folderKey;
}

void Subscribers::AddExistingInvitee(const QString& address) {
    // The removed list is checked in the trimmed upper-case form that AddToRemoveList stores.
    if (address.trimmed().isEmpty() || IsInvited(address) || m_removed.contains(address.trimmed().toUpper()))
        return;
    // A Send of false is serialised as "addr|", with no S.
    m_invitations.append({address, false});
}

void Subscribers::AddToAddressBook(const QString& caddy) {
    const bool present = std::any_of(m_addressBook.cbegin(), m_addressBook.cend(),
                                     [&](const QString& entry) { return sameAddress(entry, caddy); });
    if (!present)
        m_addressBook.append(caddy);
}

bool Subscribers::IsInvited(const QString& address) const {
    return std::any_of(m_invitations.cbegin(), m_invitations.cend(),
                       [&](const Invitee& row) { return sameAddress(row.Address, address); });
}

bool Subscribers::InviteTyped(QString& text) {
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    const QStringList entries = text.split(QLatin1Char(';'));
    for (const QString& entry : entries) {
        if (!entry.trimmed().isEmpty() && (!entry.contains('.') || !entry.contains('@')))
            return false;
    }
    // The entry is taken by value because InviteFriend strips its spaces, and that spaceless form
    // is the one added to the book.
    for (QString entry : entries) {
        if (entry.trimmed().isEmpty())
            continue;
        InviteFriend(entry);
        AddToAddressBook(entry);
    }
    // Sorting moves existing rows, so book positions taken before this call no longer match.
    std::sort(m_addressBook.begin(), m_addressBook.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    text.clear();
    return true;
}

void Subscribers::InviteFriend(QString& cFriend) {
    cFriend = withoutBlanks(cFriend);
    for (const QString& part : cFriend.split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            invite(part);
}

void Subscribers::invite(const QString& address) {
    if (IsInvited(address))
        return;
    m_invitations.append({address, true});
    RemoveFromRemoveList(address.trimmed().toUpper());
}

void Subscribers::AddAddresses(const QList<int>& selected) {
    for (int index : selected)
        if (index >= 0 && index < m_addressBook.size())
            invite(m_addressBook.at(index));
}

void Subscribers::RemoveAddresses(const QList<int>& selected) {
    QList<int> rows = selected;
    // Going from the highest position down means no removal shifts a row still to be removed.
    // Duplicates are dropped so a repeated position cannot remove a second row. For example,
    // {1,3,1} becomes {3,1}.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int index : rows) {
        if (index < 0 || index >= m_invitations.size())
            continue;
        AddToRemoveList(m_invitations.at(index).Address.trimmed().toUpper());
        m_invitations.removeAt(index);
    }
}

bool Subscribers::IsAddySelected(const QList<int>& selected) const {
    return std::any_of(selected.cbegin(), selected.cend(), [&](int index) {
        // True when some selected book row is not invited yet, so adding it would change the list.
        return index >= 0 && index < m_addressBook.size() && !IsInvited(m_addressBook.at(index));
    });
}

void Subscribers::AddToRemoveList(const QString& caddy) {
    if (!m_removed.contains(caddy))
        m_removed.append(caddy);
}

void Subscribers::RemoveFromRemoveList(const QString& caddy) {
    const qsizetype index = m_removed.lastIndexOf(caddy);
    if (index >= 0)
        m_removed.removeAt(index);
}

QString Subscribers::InvitationListString() const {
    QString list;
    for (const Invitee& row : m_invitations)
        if (!row.Address.trimmed().isEmpty())
            list += row.Address + QLatin1Char('|') + (row.Send ? QStringLiteral("S") : QString()) +
                    QLatin1Char(' ');
    for (const QString& address : m_removed)
        if (!address.trimmed().isEmpty())
            list += address + QStringLiteral("|D ");
    return list.trimmed().replace(QLatin1Char(' '), QLatin1Char(';'));
}

} // namespace brv
