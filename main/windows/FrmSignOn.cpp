/*
 * Offers sign-in to an existing account or sign-up through FrmNewAccount. Both paths end in
 * SaveUser, and both clear DialogCancelled before accepting. signIn checks the entries, then asks
 * VerifyLogin inside a ServiceWait that holds m_busy so reject() ignores Escape and the close box
 * meanwhile. The introduction page is read from the program folder and shown plain at once. It is
 * shown again with the service's style sheet if WebFetch brings one back without error. A
 * single-shot timer ends the window's topmost state, and signUp ends it early.
 */
#include "FrmSignOn.h"

#include "AccountEntries.h"
#include "BRV_UI_API.h"
#include "DialogLook.h"
#include "FrmNewAccount.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ServicePageView.h"
#include "ServicePages.h"
#include "TrayContext.h"
#include "TrayPictures.h"
#include "pages/WebFetch.h"

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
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
    m_signUpFrame = new QGroupBox(QStringLiteral("Sign Up for a New Account"), this);
    m_signUpFrame->setObjectName(QStringLiteral("Frame1"));
    auto* signUpLayout = new QVBoxLayout(m_signUpFrame);
    auto* createAccount = new QPushButton(QStringLiteral("Sign Up"), m_signUpFrame);
    createAccount->setObjectName(QStringLiteral("CmdCreateAccount"));
    // Not auto-default, so Enter typed in the sign-in fields goes to the default Sign In button,
    // not to Sign Up.
    createAccount->setAutoDefault(false);
    ClickOnEnter(*createAccount);
    signUpLayout->addWidget(createAccount);
    left->addWidget(m_signUpFrame);

    m_signInFrame = new QGroupBox(QStringLiteral("Sign In to an Existing Account"), this);
    m_signInFrame->setObjectName(QStringLiteral("Frame2"));
    auto* form = new QFormLayout(m_signInFrame);
    m_email = new QLineEdit(m_signInFrame);
    m_email->setObjectName(QStringLiteral("txtUsername"));
    m_password = new QLineEdit(m_signInFrame);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Email Address:"), m_email);
    form->addRow(QStringLiteral("Password:"), m_password);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Sign In"), m_signInFrame);
    ok->setObjectName(QStringLiteral("CmdOK"));
    ok->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), m_signInFrame);
    cancelButton->setObjectName(QStringLiteral("CmdCancel"));
    cancelButton->setAutoDefault(false);
    ClickOnEnter(*cancelButton);
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    form->addRow(buttons);
    left->addWidget(m_signInFrame);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(AntennaFrame(5));
    picture->setAlignment(Qt::AlignCenter);
    left->addWidget(picture, 1);
    layout->addLayout(left);

    // The service's style sheet dresses the page: nothing it names may come from this computer.
    m_intro = new ServicePageView(nullptr, this);
    m_intro->setObjectName(QStringLiteral("brIntro"));
    m_intro->setFrameShape(QFrame::NoFrame);
    // Links are not followed inside the view. anchorClicked below hands them to the system browser
    // instead.
    m_intro->setOpenLinks(false);
    m_intro->setFixedWidth(7335 / 15);
    layout->addWidget(m_intro);
    // The fetch gets a network manager of its own, owned by this window so it lives exactly as
    // long as the window. The byte cap and deadline bound the wait.
    m_styleFetch = new WebFetch(*new QNetworkAccessManager(this), this);
    m_styleFetch->setMaxBytes(StyleSheetMaxBytes);
    m_styleFetch->setDeadline(StyleSheetDeadline);
    // Called before the signals are wired. Any fetch it starts reports through its finished
    // signal, connected inside it.
    loadIntroduction();

    connect(ok, &QPushButton::clicked, this, &FrmSignOn::signIn);
    connect(cancelButton, &QPushButton::clicked, this, &FrmSignOn::reject);
    connect(createAccount, &QPushButton::clicked, this, &FrmSignOn::signUp);
    connect(m_intro, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { ServicePages::OpenUrl(url.toString()); });

    // Most who see the window come to sign in: it opens ready for their address.
    m_email->setFocus();
    FitAndCenter(*this);
    SetTopMost(*this, true);
    m_topMostTimer = new QTimer(this);
    m_topMostTimer->setObjectName(QStringLiteral("Timer1"));
    m_topMostTimer->setSingleShot(true);
    m_topMostTimer->setInterval(TopMostMs);
    connect(m_topMostTimer, &QTimer::timeout, this, [this] { SetTopMost(*this, false); });
    // Topmost is switched off after TopMostMs; signUp stops the timer and switches it off sooner.
    m_topMostTimer->start();
}

void FrmSignOn::loadIntroduction() {
    // Without the page the window simply shows no introduction.
    QFile page(QDir(ProgramFolder::path()).filePath(QStringLiteral("intro.htm")));
    // The style fetch is only started once the page has been read, so without the file nothing is
    // fetched.
    if (!page.open(QIODevice::ReadOnly))
        return;
    m_introHtml = QString::fromUtf8(page.readAll());
    // The empty style sheet shows the page plain until the service's sheet arrives.
    m_intro->showPage(m_introHtml, {});
    // The service's style sheet dresses the page once it arrives; until then, or without it, the page shows
    // plain.
    connect(m_styleFetch, &WebFetch::finished, this, [this](const WebFetch::Result& css) {
        // A failed or oversized fetch reports an error and leaves the plain page in place.
        if (css.Error.isEmpty())
            m_intro->showPage(m_introHtml, QString::fromUtf8(css.Bytes));
    });
    m_styleFetch->start(QUrl(m_context.Settings.WebBase + QStringLiteral("/css/transmitter.css")));
}

void FrmSignOn::reject() {
    // Escape and the close box are the window's Cancel. While the service is being asked, the answer decides.
    if (m_busy)
        return;
    // Any close that gets past the busy check counts as a cancel for the caller.
    m_context.DialogCancelled = true;
    QDialog::reject();
}

void FrmSignOn::signIn() {
    if (const auto problem = CheckSignInEntries(m_email->text(), m_password->text())) {
        Prompter::current().message(problem->message, Prompter::OkOnly, Prompter::Exclamation,
                                    problem->title);
        (problem->focus == EntryField::Email ? m_email : m_password)->setFocus();
        return;
    }
    int answer = 0;
    {
        const ServiceWait wait(m_busy, {m_signUpFrame, m_signInFrame});
        answer = m_pages.VerifyLogin(m_email->text(), m_password->text());
    }
    // 1 is a good sign-in, which is then stored with empty sex and birth date. 2 and -2 get the
    // "not correct" message. Any other value leaves the window as it stands, with no message.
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
        // Both fields are emptied so the next try starts from a blank form.
        m_email->clear();
        m_password->clear();
        m_email->setFocus();
    }
}

void FrmSignOn::signUp() {
    // Topmost ends for good here, and the timer is stopped so it cannot fire while the account
    // window is open.
    SetTopMost(*this, false);
    m_topMostTimer->stop();
    // Preset so that closing the account window in any way other than a Created answer reads as
    // cancelled. FrmNewAccount clears it only after creating the account.
    m_context.DialogCancelled = true;
    FrmNewAccount account(m_context, m_pages, this);
    account.exec();
    if (m_context.DialogCancelled) {
        // The keyboard comes back here at once, not whenever a busy window manager gets round to it.
        activateWindow();
        return;
    }
    // The entries are read after exec returns, from the dialog that is still in scope.
    const NewAccountEntries e = account.entries();
    if (!SaveUser(m_context, e.email, e.password, e.sex, e.birthDate)) {
        showStoreProblem();
        // The account window has already closed. Restoring the cancelled mark keeps this window
        // open and marked as not signed in.
        m_context.DialogCancelled = true;
        return;
    }
    m_context.DialogCancelled = false;
    accept();
}

} // namespace brv
