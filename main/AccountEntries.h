#pragma once

#include <QString>
#include <optional>

namespace brv {

struct TrayContext;

// The entry fields of the sign-in and account windows, so a check can say where the focus goes.
enum class EntryField { Email, Password, FirstName, LastName, Email2, Password2, BirthDate };

// Why the entries cannot be sent, as the window shows it.
struct EntryProblem {
    QString message;
    QString title;
    EntryField focus;
};

// What the birth-date field reads while no date was entered.
inline const QString kEmptyBirthDate = QStringLiteral("__/__/____");

std::optional<EntryProblem> CheckSignInEntries(const QString& email, const QString& password);

struct NewAccountEntries {
    QString firstName;
    QString lastName;
    QString email;
    QString email2;
    QString password;
    QString password2;
    // "M", "F" or empty.
    QString sex;
    // "MM/DD/YYYY", or kEmptyBirthDate.
    QString birthDate;
};

// The checks of the account window, in their order; the first that fails is the answer.
std::optional<EntryProblem> CheckNewAccountEntries(const NewAccountEntries& entries);

// Stores the signed-in account as Users row 1 (adding a row when there is none) and its password in the
// credential store, never in the table; the context's account takes both. Sex and birth date may be empty.
// False when the row or the password could not be stored.
bool SaveUser(TrayContext& context, const QString& email, const QString& password, const QString& sex,
              const QString& birthDate);

// The account of Users row 1: its address and its stored password. Nothing when there is no such row.
struct StoredAccount {
    QString email;
    QString password;
    // The placeholder row of a new installation: this start is the first run.
    bool installRow = false;
};
std::optional<StoredAccount> ReadStoredAccount(TrayContext& context);

} // namespace brv
