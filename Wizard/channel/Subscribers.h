#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace brv {

// Who is invited to the channel and who is taken off it: the address book, the invitation list (each row
// marked when an invitation is to be sent now) and the addresses removed during this run.
class Subscribers {
public:
    struct Invitee {
        QString Address;
        bool Send = false;
        bool operator==(const Invitee&) const = default;
    };
    // Why typed addresses were refused.
    static inline const QString InvalidAddressMessage =
        QStringLiteral("The address you entered does not appear to be a valid email address.");

    const QStringList& AddressBook() const { return m_addressBook; }
    const QList<Invitee>& Invitations() const { return m_invitations; }
    const QStringList& Removed() const { return m_removed; }

    // Called before a channel is loaded: the invitees are loaded afresh; the removals of this run are kept
    // for the same channel and dropped for another one.
    void StartChannel(qint32 folderKey);
    // An invitee the service already knows, not to be invited again; an address removed in this run stays
    // removed.
    void AddExistingInvitee(const QString& address);
    void AddToAddressBook(const QString& caddy);
    // The typed text (addresses separated by ";" or ","): false, with nothing added, when an entry is not an
    // address; text then holds the entries separated by ";".
    bool InviteTyped(QString& text);
    void InviteFriend(QString& cFriend);
    // Invites the address-book rows of those positions.
    void AddAddresses(const QList<int>& selected);
    // Uninvites the invitation rows of those positions.
    void RemoveAddresses(const QList<int>& selected);
    bool IsAddySelected(const QList<int>& selected) const;
    bool IsInvited(const QString& address) const;

    // The Channels InvitationList value: "addr|S", "addr|" and "ADDR|D" entries joined by ";".
    QString InvitationListString() const;

private:
    void invite(const QString& address);
    void AddToRemoveList(const QString& caddy);
    void RemoveFromRemoveList(const QString& caddy);

    QStringList m_addressBook;
    QList<Invitee> m_invitations;
    QStringList m_removed;
    qint32 m_folderKey = 0;
};

} // namespace brv
