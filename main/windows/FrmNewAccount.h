#pragma once

#include "AccountEntries.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace brv {

class ServicePages;
struct TrayContext;

// The account-creation window: checks the entries and creates the account with the service. On success it
// hides itself with DialogCancelled cleared and its caller reads the entries.
class FrmNewAccount : public QDialog {
    Q_OBJECT
public:
    FrmNewAccount(TrayContext& context, ServicePages& pages, QWidget* parent = nullptr);

    // The entries as typed; sex "M", "F" or empty; the birth date as the field reads.
    NewAccountEntries entries() const;

public Q_SLOTS:
    void reject() override;

private:
    void createAccount();
    void cancel();
    QLineEdit* field(EntryField which) const;

    TrayContext& m_context;
    ServicePages& m_pages;
    QLineEdit* m_firstName;
    QLineEdit* m_lastName;
    QLineEdit* m_email;
    QLineEdit* m_email2;
    QLineEdit* m_password;
    QLineEdit* m_password2;
    QComboBox* m_sex;
    QLineEdit* m_birthDate;
    bool m_busy = false;
};

} // namespace brv
