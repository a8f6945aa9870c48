#include "FrmSignOn.h"

#include "AccountEntries.h"
#include "BRV_UI_API.h"
#include "CenterForm.h"
#include "DialogLook.h"
#include "FrmNewAccount.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ServicePages.h"
#include "TrayContext.h"

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace brv {

namespace {

// The service took the account, but this computer could not keep it: the window stays for another try.
void showStoreProblem() {
    Prompter::current().message(
        QStringLiteral("Your account could not be stored on this computer. Please try "
                       "again."),
        Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("Sign-In Problem"));
}

} // namespace

FrmSignOn::FrmSignOn(TrayContext& context, ServicePages& pages, QWidget* parent)
    : QDialog(parent), m_context(context), m_pages(pages) {
    setObjectName(QStringLiteral("FrmSignOn"));
    ApplyDialogLook(*this, QStringLiteral("Brisvane: Sign Up or Sign In"), 11745, 6570);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* signUpFrame = new QGroupBox(QStringLiteral("Sign Up for a New Account"), this);
    signUpFrame->setObjectName(QStringLiteral("Frame1"));
    auto* signUpLayout = new QVBoxLayout(signUpFrame);
    auto* createAccount = new QPushButton(QStringLiteral("Sign Up"), signUpFrame);
    createAccount->setObjectName(QStringLiteral("CmdCreateAccount"));
    createAccount->setAutoDefault(false);
    signUpLayout->addWidget(createAccount);
    left->addWidget(signUpFrame);

    auto* signInFrame = new QGroupBox(QStringLiteral("Sign In to an Existing Account"), this);
    signInFrame->setObjectName(QStringLiteral("Frame2"));
    auto* form = new QFormLayout(signInFrame);
    m_email = new QLineEdit(signInFrame);
    m_email->setObjectName(QStringLiteral("txtUsername"));
    m_password = new QLineEdit(signInFrame);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Email Address:"), m_email);
    form->addRow(QStringLiteral("Password:"), m_password);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Sign In"), signInFrame);
    ok->setObjectName(QStringLiteral("CmdOK"));
    ok->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), signInFrame);
    cancelButton->setObjectName(QStringLiteral("CmdCancel"));
    cancelButton->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    form->addRow(buttons);
    left->addWidget(signInFrame);
    left->addStretch();
    layout->addLayout(left);

    m_intro = new QTextBrowser(this);
    m_intro->setObjectName(QStringLiteral("brIntro"));
    m_intro->setFrameShape(QFrame::NoFrame);
    m_intro->setOpenLinks(false);
    m_intro->setFixedWidth(7335 / 15);
    layout->addWidget(m_intro);
    loadIntroduction();

    connect(ok, &QPushButton::clicked, this, &FrmSignOn::signIn);
    connect(cancelButton, &QPushButton::clicked, this, &FrmSignOn::cancel);
    connect(createAccount, &QPushButton::clicked, this, &FrmSignOn::signUp);
    connect(m_intro, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { ServicePages::OpenUrl(url.toString()); });

    CenterForm(*this);
    SetTopMost(*this, true);
    m_topMostTimer = new QTimer(this);
    m_topMostTimer->setObjectName(QStringLiteral("Timer1"));
    m_topMostTimer->setSingleShot(true);
    m_topMostTimer->setInterval(TopMostMs);
    connect(m_topMostTimer, &QTimer::timeout, this, [this] { SetTopMost(*this, false); });
    m_topMostTimer->start();
}

void FrmSignOn::loadIntroduction() {
    // Without the page the window simply shows no introduction.
    QFile page(QDir(ProgramFolder::path()).filePath(QStringLiteral("intro.htm")));
    if (page.open(QIODevice::ReadOnly))
        m_intro->setHtml(QString::fromUtf8(page.readAll()));
}

void FrmSignOn::signIn() {
    if (const auto problem = CheckSignInEntries(m_email->text(), m_password->text())) {
        Prompter::current().message(problem->message, Prompter::OkOnly, Prompter::Exclamation,
                                    problem->title);
        (problem->focus == EntryField::Email ? m_email : m_password)->setFocus();
        return;
    }
    const int answer = m_pages.VerifyLogin(m_email->text(), m_password->text());
    if (answer == 1) {
        if (!SaveUser(m_context, m_email->text(), m_password->text(), {}, {})) {
            showStoreProblem();
            return;
        }
        m_context.DialogCancelled = false;
        accept();
        return;
    }
    if (answer == 2 || answer == -2) {
        Prompter::current().message(
            QStringLiteral(
                "The email address/password combination you entered is not correct. Please try again."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("Sign-In Not Correct"));
        m_email->clear();
        m_password->clear();
        m_email->setFocus();
    }
}

void FrmSignOn::signUp() {
    SetTopMost(*this, false);
    m_topMostTimer->stop();
    m_context.DialogCancelled = true;
    FrmNewAccount account(m_context, m_pages, this);
    account.exec();
    if (m_context.DialogCancelled)
        return;
    const NewAccountEntries e = account.entries();
    if (!SaveUser(m_context, e.email, e.password, e.sex, e.birthDate)) {
        showStoreProblem();
        m_context.DialogCancelled = true;
        return;
    }
    m_context.DialogCancelled = false;
    accept();
}

void FrmSignOn::cancel() {
    m_context.DialogCancelled = true;
    reject();
}

} // namespace brv
