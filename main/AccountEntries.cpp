/*
 * Checks what the sign-in and new-account windows were given, and stores or reads back the account
 * kept as Users row 1. Each check returns the first problem it finds, with the message, title and
 * field to focus, or nothing when the entries may be sent. SaveUser writes the password to the
 * credential store first, then writes the row inside one transaction, and the context takes the
 * account only after the commit. ReadStoredAccount reads row 1 back and asks the credential store
 * for its password, except for the install placeholder row.
 */
#include "AccountEntries.h"

#include "CredentialStore.h"
#include "TrayContext.h"

#include <QDate>

namespace brv {

namespace {

// Username of the placeholder row; ReadStoredAccount marks such a row as installRow and does not
// look up a password for it.
const QString kInstallUser = QStringLiteral("BRV_INSTALL");

// Every account-window problem carries the same title, "PROBLEM"; only the message and the focus
// differ.
EntryProblem accountProblem(const char* message, EntryField focus) {
    return {QString::fromUtf8(message), QStringLiteral("PROBLEM"), focus};
}

// The text is trimmed and parsed as month/day/year, so a date the calendar lacks, such as
// "02/30/2020", gives an invalid QDate.
QDate birthDateOf(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy"));
}

} // namespace

// Both blank gives focus to Email, because the address is checked first; both cases show the same
// message and title.
std::optional<EntryProblem> CheckSignInEntries(const QString& email, const QString& password) {
    const QString message = QStringLiteral("You must specify an email address and password to sign in.");
    const QString title = QStringLiteral("Sign-In Problem");
    if (email.trimmed().isEmpty())
        return EntryProblem{message, title, EntryField::Email};
    if (password.trimmed().isEmpty())
        return EntryProblem{message, title, EntryField::Password};
    return std::nullopt;
}

std::optional<EntryProblem> CheckNewAccountEntries(const NewAccountEntries& e) {
    // A date the calendar does not have cannot be sent either.
    if (e.birthDate.trimmed() == kEmptyBirthDate || !birthDateOf(e.birthDate).isValid())
        return accountProblem("You must enter a valid birth date.", EntryField::BirthDate);
    if (e.firstName.trimmed().isEmpty())
        return accountProblem("You must enter both first and last names.", EntryField::FirstName);
    if (e.lastName.trimmed().isEmpty())
        return accountProblem("You must enter both first and last names.", EntryField::LastName);
    // Mismatch is checked before blankness, so two blank addresses pass here and are caught by the
    // next check; surrounding spaces do not count as a difference.
    if (e.email.trimmed() != e.email2.trimmed())
        return accountProblem("The email addresses must match exactly.", EntryField::Email);
    if (e.email.trimmed().isEmpty())
        return accountProblem("The email address can not be blank.", EntryField::Email);
    // Checks the untrimmed text only for an '@' and a '.' anywhere in it, in any order.
    if (!e.email.contains(QLatin1Char('@')) || !e.email.contains(QLatin1Char('.')))
        return accountProblem("The email address does not appear to be valid.", EntryField::Email);
    if (e.password.trimmed().isEmpty() || e.password2.trimmed().isEmpty())
        return accountProblem("The password entries can not be empty.", EntryField::Password);
    // Unlike the emptiness check, this compares the untrimmed entries, so a trailing space in only
    // one of them fails.
    if (e.password != e.password2)
        return accountProblem("Both password entries must be the same.", EntryField::Password);
    return std::nullopt;
}

bool SaveUser(TrayContext& context, const QString& email, const QString& password, const QString& sex,
              const QString& birthDate) {
    // The keyring may first ask the user to unlock it, for as long as the user takes: the database is not
    // held meanwhile. A password kept for an account the database then refuses is replaced at the next save.
    if (!CredentialStore::writePassword(email, password))
        return false;
    // The context's connection must be set; it is dereferenced without a check.
    DbConnection& db = *context.Conn;
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive())
        return false;
    // The key is row 1's, or, when there is no row 1, the id of the row just inserted.
    QVariant key = db.scalar(QStringLiteral("select [key] from users where [key]=1"));
    if (!key.isValid()) {
        if (!db.exec(QStringLiteral("insert into users (username) values (?)"), {email}))
            return false;
        key = db.scalar(QStringLiteral("select last_insert_rowid()"));
    }
    // The column stays in the schema but never holds the secret.
    bool stored = db.exec(QStringLiteral("update users set username=?, password=? where [key]=?"),
                          {email, QString(), key});
    // Sex and birth date are written only when given, so an empty entry keeps whatever the row
    // held before.
    if (stored && !sex.trimmed().isEmpty())
        stored = db.exec(QStringLiteral("update users set Sex=? where [key]=?"), {sex.trimmed(), key});
    const QDate dob = birthDateOf(birthDate);
    // A placeholder or invalid birth date skips this update without failing the save.
    if (stored && dob.isValid())
        stored = db.exec(QStringLiteral("update users set DOB=? where [key]=?"),
                         {DbConnection::toDbTime(dob.startOfDay()), key});
    // Any failed statement returns false before the commit is attempted.
    if (!stored || !transaction.commit())
        return false;
    // The context takes the account only once the row is committed.
    context.AccountEmail = email;
    context.AccountPassword = password;
    return true;
}

std::optional<StoredAccount> ReadStoredAccount(TrayContext& context) {
    QSqlQuery row = context.Conn->query(QStringLiteral("select username from users where [key]=1"));
    if (!row.next())
        return std::nullopt;
    StoredAccount account;
    account.email = row.value(0).toString();
    account.installRow = account.email == kInstallUser;
    // A password missing from the store gives an empty password, not an empty result.
    if (!account.installRow)
        account.password = CredentialStore::readPassword(account.email).value_or(QString());
    return account;
}

} // namespace brv
