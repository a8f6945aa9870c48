/*
 * Checks Subscribers, which tracks one channel's invitees, the address book, typed addresses and
 * removed invitees. InvitationListString joins each entry as "address|flag" with ';'. By these
 * tests, existing invitees have an empty flag, new ones "S", and removed ones "D" in upper case.
 * InviteAddressesOnly drops the flags.
 */
#include "Subscribers.h"

#include "store/InviteFlags.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

TEST(SubscribersTest, TheInvitationListStringCarriesEachFlag) {
    Subscribers subscribers;
    subscribers.StartChannel(1);
    subscribers.AddExistingInvitee("old@a.test");
    subscribers.AddExistingInvitee("gone@a.test");
    // Spaces, a comma and a trailing semicolon: InviteTyped trims and splits on both separators.
    QString typed = " new@a.test , other@a.test;";
    ASSERT_TRUE(subscribers.InviteTyped(typed));
    subscribers.RemoveAddresses({1});
    EXPECT_EQ(subscribers.InvitationListString(), "old@a.test|;new@a.test|S;other@a.test|S;GONE@A.TEST|D");
    EXPECT_EQ(InviteAddressesOnly(subscribers.InvitationListString()),
              "old@a.test;new@a.test;other@a.test;GONE@A.TEST");
}

TEST(SubscribersTest, NoInviteesGiveAnEmptyString) {
    EXPECT_EQ(Subscribers().InvitationListString(), "");
    EXPECT_EQ(InviteAddressesOnly(""), "");
}

TEST(SubscribersTest, OneBadEntryAddsNothing) {
    Subscribers subscribers;
    QString typed = "a@b.test,nobody";
    EXPECT_FALSE(subscribers.InviteTyped(typed));
    // A failed parse rewrites the typed text joined by ';' and adds neither entry, not even the
    // valid one.
    EXPECT_EQ(typed, "a@b.test;nobody");
    EXPECT_TRUE(subscribers.Invitations().isEmpty());
    EXPECT_TRUE(subscribers.AddressBook().isEmpty());
}

TEST(SubscribersTest, TypedAddressesGoIntoTheSortedAddressBookOnce) {
    Subscribers subscribers;
    subscribers.AddToAddressBook("Zed@a.test");
    QString typed = "zed@A.test;bob@a.test";
    ASSERT_TRUE(subscribers.InviteTyped(typed));
    EXPECT_EQ(subscribers.AddressBook(), (QStringList{"bob@a.test", "Zed@a.test"}));
    EXPECT_TRUE(typed.isEmpty());
}

TEST(SubscribersTest, UninvitedThenInvitedAgainIsSentOnce) {
    Subscribers subscribers;
    subscribers.AddToAddressBook("ann@a.test");
    subscribers.AddAddresses({0});
    subscribers.RemoveAddresses({0});
    // Removing an address invited in the same session lists it upper-cased in Removed.
    EXPECT_EQ(subscribers.Removed(), QStringList{"ANN@A.TEST"});
    subscribers.AddAddresses({0});
    // Adding it back cancels the removal, so it appears once with S and not also with D.
    EXPECT_EQ(subscribers.InvitationListString(), "ann@a.test|S");
}

TEST(SubscribersTest, SelectedAddressesAlreadyInvitedAskNothing) {
    Subscribers subscribers;
    subscribers.AddToAddressBook("ann@a.test");
    subscribers.AddToAddressBook("bob@a.test");
    subscribers.AddExistingInvitee("ANN@a.test");
    // True only when a selected address-book entry is not yet invited, compared ignoring case; an
    // empty selection gives false.
    EXPECT_FALSE(subscribers.IsAddySelected({0}));
    EXPECT_TRUE(subscribers.IsAddySelected({0, 1}));
    EXPECT_FALSE(subscribers.IsAddySelected({}));
}

TEST(SubscribersTest, ARemovedSubscriberStaysRemovedAfterAReload) {
    Subscribers subscribers;
    subscribers.StartChannel(4);
    subscribers.AddExistingInvitee("ann@a.test");
    subscribers.RemoveAddresses({0});
    // Starting the same channel again keeps its removals, so reloading ann does not invite her
    // again.
    subscribers.StartChannel(4);
    subscribers.AddExistingInvitee("ann@a.test");
    EXPECT_TRUE(subscribers.Invitations().isEmpty());
    EXPECT_EQ(subscribers.InvitationListString(), "ANN@A.TEST|D");
}

TEST(SubscribersTest, AnotherChannelStartsWithoutThePreviousInviteesOrRemovals) {
    Subscribers subscribers;
    subscribers.StartChannel(4);
    subscribers.AddExistingInvitee("ann@a.test");
    subscribers.AddExistingInvitee("bob@a.test");
    subscribers.RemoveAddresses({1});
    // A different channel clears the invitees and removals of the previous one.
    subscribers.StartChannel(5);
    subscribers.AddExistingInvitee("cy@a.test");
    EXPECT_EQ(subscribers.InvitationListString(), "cy@a.test|");
}

} // namespace
} // namespace brv
