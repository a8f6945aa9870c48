/*
 * Collects the details for a new account and asks the service to create it. entries() gathers the
 * typed values. CheckNewAccountEntries judges them and names the field that gets the focus through
 * field(). Only then does ServicePages::CreateAccount run, inside a ServiceWait that holds m_busy
 * so reject() ignores the close box meanwhile. A Created answer clears DialogCancelled and
 * accepts, leaving the entries readable by the caller. Any other outcome shows a message and keeps
 * the window open, and Cancel sets DialogCancelled before closing.
 */
#include "FrmNewAccount.h"

#include "DialogLook.h"
#include "Prompter.h"
#include "ServicePages.h"
#include "Standard_Functions.h"
#include "TrayContext.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brv {

namespace {

// Adds one labelled line edit to the given grid row: caption in column 0, edit in column 1. A
// required field's caption is red, matching the note at the top of the window. Returns the edit so
// the caller can keep it.
QLineEdit* addField(QGridLayout& grid, int row, const QString& label, const QString& name, bool required,
                    QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    if (required)
        caption->setStyleSheet(QStringLiteral("color: red;"));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    grid.addWidget(caption, row, 0);
    grid.addWidget(edit, row, 1);
    return edit;
}

// Word-wrapped so the long notes in column 2 fold to the grid's height rather than widening the
// window.
QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

FrmNewAccount::FrmNewAccount(TrayContext& context, ServicePages& pages, QWidget* parent)
    : QDialog(parent), m_context(context), m_pages(pages) {
    setObjectName(QStringLiteral("FrmNewAccount"));
    ApplyDialogLook(*this, QStringLiteral("Create New Brisvane Account"), 8160, 5220);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        note(QStringLiteral("To create a free Brisvane account, please complete the fields below and "
                            "push 'Create Account'. Fields in red are required."),
             this));
    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    m_firstName =
        addField(*grid, 0, QStringLiteral("First Name:"), QStringLiteral("TxtFirstName"), true, frame);
    m_lastName = addField(*grid, 1, QStringLiteral("Last Name:"), QStringLiteral("TxtLastname"), true, frame);
    // Spans rows 0 and 1 in column 2, beside the two name fields. The later notes each span the
    // two rows they explain in the same way.
    grid->addWidget(note(QStringLiteral("The name that will be displayed to your friends and family"), frame),
                    0, 2, 2, 1);
    m_email = addField(*grid, 2, QStringLiteral("Email Address:"), QStringLiteral("txtEmail"), true, frame);
    m_email2 = addField(*grid, 3, QStringLiteral("Re-Type Email Address:"), QStringLiteral("TxtEmail2"), true,
                        frame);
    grid->addWidget(
        note(QStringLiteral("You will use your email address to Sign In and to receive invitations to "
                            "channels and messages from friends & family. You must enter a valid "
                            "address to use Brisvane. "),
             frame),
        2, 2, 2, 1);
    m_password = addField(*grid, 4, QStringLiteral("Password:"), QStringLiteral("txtPassword"), true, frame);
    m_password2 =
        addField(*grid, 5, QStringLiteral("Re-Type Password:"), QStringLiteral("TxtPassword2"), true, frame);
    m_password->setEchoMode(QLineEdit::Password);
    m_password2->setEchoMode(QLineEdit::Password);

    m_sex = new QComboBox(frame);
    m_sex->setObjectName(QStringLiteral("ctSex"));
    // The item data, not the shown text, is what entries() reports: "M" or "F".
    m_sex->addItem(QStringLiteral("Male"), QStringLiteral("M"));
    m_sex->addItem(QStringLiteral("Female"), QStringLiteral("F"));
    // Index 1 makes "Female" the preselected choice.
    m_sex->setCurrentIndex(1);
    grid->addWidget(new QLabel(QStringLiteral("Sex:"), frame), 6, 0);
    grid->addWidget(m_sex, 6, 1);

    m_birthDate = addField(*grid, 7, QStringLiteral("Birth Date:"), QStringLiteral("ctDOB"), true, frame);
    // Each 9 takes one digit and '_' is the blank shown for untyped positions. An empty field's
    // text() is just the two slashes, which the handler below tests.
    m_birthDate->setInputMask(QStringLiteral("99/99/9999;_"));
    // A click into the empty field puts the cursor before its first blank, where typing begins.
    OnEvent(*m_birthDate, [field = m_birthDate](const QEvent& event) {
        if (event.type() == QEvent::MouseButtonRelease && field->text() == QLatin1String("//"))
            field->setCursorPosition(0);
    });
    // The empty field shows only its blanks: the order of month, day and year is said beside it.
    auto* dateOrder = new QLabel(QStringLiteral("MM/DD/YYYY"), frame);
    dateOrder->setObjectName(QStringLiteral("lblDateOrder"));
    dateOrder->setForegroundRole(QPalette::PlaceholderText);
    // Taken back out of the grid so it can share grid cell 7,1 with the order label in a row of
    // its own. The stretch factor 1 gives the edit the spare width.
    grid->removeWidget(m_birthDate);
    auto* dateLine = new QHBoxLayout;
    dateLine->addWidget(m_birthDate, 1);
    dateLine->addWidget(dateOrder);
    grid->addLayout(dateLine, 7, 1);
    grid->addWidget(
        note(QStringLiteral("To protect their privacy , Brisvane operates differently for children "
                            "under 13. "),
             frame),
        6, 2, 2, 1);
    auto* privacy = new QHBoxLayout;
    privacy->addWidget(new QLabel(QStringLiteral("Brisvane does not share this information with any outside "
                                                 "parties. Review our privacy policy  "),
                                  frame));
    QLabel* here = MakeLinkLabel(QStringLiteral("Label13"), QStringLiteral("here"), frame);
    privacy->addWidget(here);
    privacy->addStretch();
    grid->addLayout(privacy, 8, 0, 1, 3);
    layout->addWidget(frame);

    auto* buttons = new QHBoxLayout;
    QPushButton* help = MakeButton(QStringLiteral("&Help"), QStringLiteral("CmdHelp"), this);
    QPushButton* ok = MakeButton(QStringLiteral("&Create Account"), QStringLiteral("CmdOK"), this);
    QPushButton* cancelButton = MakeButton(QStringLiteral("&Cancel"), QStringLiteral("CmdCancel"), this);
    // Enter on a focused button clicks it, for each of the three buttons.
    for (QPushButton* button : {help, ok, cancelButton})
        ClickOnEnter(*button);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &FrmNewAccount::createAccount);
    connect(cancelButton, &QPushButton::clicked, this, &FrmNewAccount::cancel);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(QStringLiteral("Tx_MainNewAccount"), m_context.Settings.WebBase); });
    connect(here, &QLabel::linkActivated, this, [this, here] {
        // The privacy page lives under the configured web base, so it follows whichever site the
        // settings name.
        ServicePages::OpenUrl(m_context.Settings.WebBase + QStringLiteral("/privacy-policy.asp"));
        MarkLinkVisited(*here);
    });
    FitAndCenter(*this);
}

NewAccountEntries FrmNewAccount::entries() const {
    NewAccountEntries e;
    e.firstName = m_firstName->text();
    e.lastName = m_lastName->text();
    e.email = m_email->text();
    e.email2 = m_email2->text();
    e.password = m_password->text();
    e.password2 = m_password2->text();
    // No selection (index -1) yields an empty string rather than reading data from a missing item.
    e.sex = m_sex->currentIndex() < 0 ? QString() : m_sex->currentData().toString();
    // displayText keeps the mask's blanks, so an untouched field reads "__/__/____" and a
    // half-typed one "12/3_/____". The check therefore sees exactly what is on screen.
    e.birthDate = m_birthDate->displayText().trimmed();
    return e;
}

// Maps the field a check names to its edit. BirthDate, and any value without its own case, falls
// to the birth date field.
QLineEdit* FrmNewAccount::field(EntryField which) const {
    switch (which) {
    case EntryField::FirstName:
        return m_firstName;
    case EntryField::LastName:
        return m_lastName;
    case EntryField::Email:
        return m_email;
    case EntryField::Email2:
        return m_email2;
    case EntryField::Password:
        return m_password;
    case EntryField::Password2:
        return m_password2;
    case EntryField::BirthDate:
        break;
    }
    return m_birthDate;
}

void FrmNewAccount::createAccount() {
    const NewAccountEntries e = entries();
    // On a failed check the message's title and text come from the check itself. The focus goes to
    // the field it blames, and the service is never asked.
    if (const auto problem = CheckNewAccountEntries(e)) {
        Prompter::current().message(problem->message, Prompter::OkOnly, Prompter::Exclamation,
                                    problem->title);
        field(problem->focus)->setFocus();
        return;
    }
    ServicePages::AccountAnswer answer;
    {
        // Scoped to the service call alone: m_busy and the window's direct child widgets are
        // handed to the wait only until CreateAccount returns, before any message box appears.
        const ServiceWait wait(m_busy, findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        answer = m_pages.CreateAccount(e.email, e.password, e.firstName, e.lastName, e.sex, e.birthDate);
    }
    QString problem;
    switch (answer.outcome) {
    case ServicePages::AccountOutcome::Created:
        m_context.DialogCancelled = false;
        // Cleared before accepting: the sign-in window reads DialogCancelled after exec to tell a
        // created account from a cancel.
        accept();
        return;
    case ServicePages::AccountOutcome::AddressTaken:
        problem =
            QStringLiteral("A user with this email address already exists. Please try a different email "
                           "address, or visit the site to have your password sent to you.");
        break;
    case ServicePages::AccountOutcome::Refused:
        // The service's own reason is placed after the colon.
        problem = QStringLiteral("The account could not be created: %1").arg(answer.reason);
        break;
    case ServicePages::AccountOutcome::Unreachable:
        problem = QStringLiteral("The account could not be created because the Brisvane service could not be "
                                 "reached. Please check your internet connection and try again.");
        break;
    }
    Prompter::current().message(problem, Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("PROBLEM"));
    // After any failure the focus returns to the first field for another try.
    m_firstName->setFocus();
}

// Closing through Escape or the close box comes here too. While m_busy is set the call does
// nothing, so the window stays until the service answers.
void FrmNewAccount::reject() {
    // The close box while the service creates the account: the answer decides.
    if (!m_busy)
        QDialog::reject();
}

void FrmNewAccount::cancel() {
    // Set before reject(), so the caller sees a cancel even for the window's own Cancel button.
    m_context.DialogCancelled = true;
    reject();
}

} // namespace brv
