/*
 * Checks entry validation for sign-in and new accounts, and storing the account through SaveUser
 * and ReadStoredAccount against the tray fixture's database. The validation tests start from
 * goodEntries, a set that passes, change one thing per case and expect the first failing check to
 * answer with its message, title and the field to focus. The storage tests show the password kept
 * in CredentialStore instead of the users table, and row 1 standing for the account.
 */
#include "AccountEntries.h"

#include "CredentialStore.h"
#include "TrayFixture.h"

using namespace brv;
using namespace brv::test;

namespace {

NewAccountEntries goodEntries() {
    return {"Ann", "Lee", "ann@example.test", "ann@example.test", "secret", "secret", "F", "03/07/1980"};
}

class AccountEntriesTest : public TrayFixture {};

} // namespace

// Fields are trimmed before the blank check, and the email is checked before the password.
TEST(SignInEntries, BothFieldsAreNeeded) {
    const auto noEmail = CheckSignInEntries("  ", "pw");
    ASSERT_TRUE(noEmail);
    EXPECT_EQ(noEmail->message, "You must specify an email address and password to sign in.");
    EXPECT_EQ(noEmail->title, "Sign-In Problem");
    EXPECT_EQ(noEmail->focus, EntryField::Email);
    const auto noPassword = CheckSignInEntries("ann@example.test", " ");
    ASSERT_TRUE(noPassword);
    EXPECT_EQ(noPassword->focus, EntryField::Password);
    EXPECT_FALSE(CheckSignInEntries("ann@example.test", "pw"));
}

TEST(NewAccountEntries, ChecksRunInOrderAndTheFirstFailureAnswers) {
    struct Case {
        const char* what;
        std::function<void(NewAccountEntries&)> change;
        const char* message;
        EntryField focus;
    };
    // The checks run birth date, names, matching addresses, blank address, address form, blank
    // password, matching passwords; the first case clears the first name too and still gets only
    // the birth date message.
    const Case cases[] = {
        {"no birth date, nothing else looked at",
         [](auto& e) {
             e.birthDate = "__/__/____";
             e.firstName.clear();
         },
         "You must enter a valid birth date.", EntryField::BirthDate},
        {"a date the calendar lacks", [](auto& e) { e.birthDate = "02/30/1990"; },
         "You must enter a valid birth date.", EntryField::BirthDate},
        {"no first name", [](auto& e) { e.firstName = "  "; }, "You must enter both first and last names.",
         EntryField::FirstName},
        {"no last name", [](auto& e) { e.lastName.clear(); }, "You must enter both first and last names.",
         EntryField::LastName},
        {"addresses differ in case", [](auto& e) { e.email2 = "Ann@example.test"; },
         "The email addresses must match exactly.", EntryField::Email},
        {"blank address",
         [](auto& e) {
             e.email = " ";
             e.email2 = "";
         },
         "The email address can not be blank.", EntryField::Email},
        {"no @", [](auto& e) { e.email = e.email2 = "ann.example.test"; },
         "The email address does not appear to be valid.", EntryField::Email},
        {"@ but no dot", [](auto& e) { e.email = e.email2 = "ann@example"; },
         "The email address does not appear to be valid.", EntryField::Email},
        {"blank password", [](auto& e) { e.password2 = "  "; }, "The password entries can not be empty.",
         EntryField::Password},
        {"passwords differ by a trailing blank", [](auto& e) { e.password2 = "secret "; },
         "Both password entries must be the same.", EntryField::Password},
    };
    for (const Case& c : cases) {
        NewAccountEntries e = goodEntries();
        c.change(e);
        const auto problem = CheckNewAccountEntries(e);
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(problem->message, c.message) << c.what;
        EXPECT_EQ(problem->title, "PROBLEM") << c.what;
        EXPECT_EQ(problem->focus, c.focus) << c.what;
    }
    // The unchanged set passes: an empty optional means no problem.
    EXPECT_FALSE(CheckNewAccountEntries(goodEntries()));
}

TEST_F(AccountEntriesTest, SaveUserKeepsThePasswordOutOfTheDatabase) {
    // The birth date is given month first: 03/07/1980 reads back as 7 March 1980 in local time.
    ASSERT_TRUE(SaveUser(context, "ann@example.test", "p&ss word", "F", "03/07/1980"));
    QSqlQuery row = context.Conn->query("select username, password, Sex, DOB from users where [key]=1");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), "ann@example.test");
    // The password column stays empty; the password goes to CredentialStore under the email and
    // into the context.
    EXPECT_EQ(row.value(1).toString(), "");
    EXPECT_EQ(row.value(2).toString(), "F");
    EXPECT_EQ(DbConnection::fromDbTime(row.value(3)).toLocalTime().date(), QDate(1980, 3, 7));
    EXPECT_EQ(CredentialStore::readPassword("ann@example.test").value_or(""), "p&ss word");
    EXPECT_EQ(context.AccountEmail, "ann@example.test");
    EXPECT_EQ(context.AccountPassword, "p&ss word");
    const auto stored = ReadStoredAccount(context);
    ASSERT_TRUE(stored);
    // After a save, row 1 holds an account and is no longer the install row.
    EXPECT_FALSE(stored->installRow);
    EXPECT_EQ(stored->password, "p&ss word");
}

TEST_F(AccountEntriesTest, SaveUserWithoutSexOrBirthDateKeepsThoseColumns) {
    ASSERT_TRUE(context.Conn->exec("update users set Sex='M' where [key]=1"));
    // Empty sex and birth date leave the stored values alone while the username still changes.
    ASSERT_TRUE(SaveUser(context, "bob@example.test", "pw", "", ""));
    EXPECT_EQ(context.Conn->scalar("select Sex from users where [key]=1").toString(), "M");
    EXPECT_EQ(context.Conn->scalar("select username from users where [key]=1").toString(),
              "bob@example.test");
}

TEST_F(AccountEntriesTest, TheInstallRowMeansAFirstRunAndAMissingRowNoAccount) {
    const auto first = ReadStoredAccount(context);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->installRow);
    ASSERT_TRUE(context.Conn->exec("delete from users"));
    // With the users table empty there is no stored account.
    EXPECT_FALSE(ReadStoredAccount(context));
    // Saving after the delete inserts a new row instead of restoring row 1, the row
    // ReadStoredAccount reads.
    ASSERT_TRUE(SaveUser(context, "ann@example.test", "pw", "", ""));
    const int key = context.Conn->scalar("select [key] from users").toInt();
    EXPECT_GT(key, 1) << "a new row takes the next key, never reused";
    EXPECT_FALSE(ReadStoredAccount(context)) << "row 1 is still missing";
}
