/*
 * Exercises the sign-on, new-account, approval, warning and message-center windows against the
 * TrayFixture's gateway, database, credential store and prompter. Each test builds a window,
 * drives it by object name through the WindowDriver helpers, then checks prompts, stored rows,
 * sent requests and opened URLs. Where a click opens a modal window, whenShown is registered
 * first, because the click does not return until that window closes. Gateway replies are scripted
 * before the click that sends the request.
 */
#include "AccountEntries.h"
#include "BRV_UI_API.h"
#include "CredentialStore.h"
#include "FrmApproval.h"
#include "FrmMessages.h"
#include "FrmNewAccount.h"
#include "FrmReadMessage.h"
#include "FrmSignOn.h"
#include "FrmWarning.h"
#include "ProgramFolder.h"
#include "TrayFixture.h"
#include "WindowDriver.h"
#include "cTxMessageList.h"
#include "pages/WebDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

using namespace brv;
using namespace brv::test;

namespace {

// Fills every new-account field with valid entries. The password holds '&' and '=' so the sign-up
// test can show it survives form encoding. The birth date is typed as bare digits, and the field's
// mask adds the slashes, as the birth-date test shows with "03/07/1980".
void fillAccount(QWidget& w, const QString& email = "ann@example.test") {
    type(w, "TxtFirstName", "Ann");
    type(w, "TxtLastname", "Lee");
    type(w, "txtEmail", email);
    type(w, "TxtEmail2", email);
    type(w, "txtPassword", "p&ss=1");
    type(w, "TxtPassword2", "p&ss=1");
    type(w, "ctDOB", "03071980");
}

class WindowsTest : public TrayFixture {
protected:
    // Collects the title of every prompt shown so far, in order, so a test can compare the whole
    // sequence at once.
    QStringList titles() {
        QStringList list;
        for (const auto& shown : env.prompter().shown())
            list << shown.title;
        return list;
    }
};

} // namespace

TEST_F(WindowsTest, SignOnChecksItsEntriesBeforeAsking) {
    FrmSignOn window(context, pages);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Brisvane: Sign Up or Sign In");
    EXPECT_TRUE(IsTopMost(window));
    type(window, "txtUsername", "ann@example.test");
    click(window, "CmdOK");
    // With a username but no password, one exclamation prompt appears, focus moves to the password
    // field, and no request reaches the gateway.
    EXPECT_EQ(titles(), QStringList{"Sign-In Problem"});
    EXPECT_EQ(env.prompter().shown()[0].icon, Prompter::Exclamation);
    EXPECT_EQ(window.focusWidget(), child<QLineEdit>(window, "txtPassword"));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

// An introduction nested deeper than any real page would hold the window up, or crash the tray program, in
// the layout: a notice stands in its place.
TEST_F(WindowsTest, SignOnShowsANoticeInPlaceOfAnIntroductionTooDeepToLayOut) {
    const QString folder = env.path("program");
    // 5000 nested table openings go in the program folder's intro.htm. The folder is set before
    // the window is built and cleared right after, so only this window reads that file.
    TestEnvironment::writeFile(folder + "/intro.htm",
                               QByteArray("<table><tr><td>").repeated(5000) + "Welcome");
    ProgramFolder::setPath(folder);
    FrmSignOn window(context, pages);
    ProgramFolder::setPath({});
    window.show();
    // The browser's HTML differs from the notice's source HTML, so both are compared as plain text
    // through a QTextDocument. The comparison is polled because the intro may be filled in after
    // show().
    QTextDocument notice;
    notice.setHtml(WebDocument::UnshownPageNotice);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<QTextBrowser>(window, "brIntro")->toPlainText() == notice.toPlainText(); }));
}

TEST_F(WindowsTest, SignOnLeavesTheTopmostBandWhenItsTimerRunsOut) {
    FrmSignOn window(context, pages);
    window.show();
    auto* timer = window.findChild<QTimer*>("Timer1");
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_TRUE(timer->isActive());
    // Restarting the 10 s timer with 1 ms fires it at once. The window must then leave the topmost
    // band yet stay visible.
    timer->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsTopMost(window); }, 5000));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowsTest, SignOnAcceptedStoresTheAccount) {
    // DialogCancelled is preset to true so that seeing it cleared proves the window accepted.
    context.DialogCancelled = true;
    FrmSignOn window(context, pages);
    window.show();
    type(window, "txtUsername", "ann@example.test");
    type(window, "txtPassword", "a&b");
    // Return in the password field reaches the default button, which signs in. The username is
    // stored in users row 1, and the password, '&' intact, in the credential store.
    QTest::keyClick(child(window, "txtPassword"), Qt::Key_Return); // the default button
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(context.DialogCancelled);
    EXPECT_EQ(context.Conn->scalar("select username from users where [key]=1").toString(),
              "ann@example.test");
    EXPECT_EQ(CredentialStore::readPassword("ann@example.test").value_or(""), "a&b");
}

TEST_F(WindowsTest, SignOnRefusedEmptiesBothFieldsAndUnreachableChangesNothing) {
    FrmSignOn window(context, pages);
    window.show();
    // The gateway is scripted to refuse this login. The window shows "Sign-In Not Correct" and
    // empties both fields.
    scriptLoginError(gateway, -2, 1);
    type(window, "txtUsername", "ann@example.test");
    type(window, "txtPassword", "wrong");
    click(window, "CmdOK");
    EXPECT_EQ(titles(), QStringList{"Sign-In Not Correct"});
    EXPECT_TRUE(child<QLineEdit>(window, "txtUsername")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(window, "txtPassword")->text().isEmpty());

    // When the connection closes instead, no second prompt appears, the typed username stays and
    // the window stays open.
    gateway.onPage(trayPages::CheckLogin, GatewayReply::closeConnection(), TestGateway::Always);
    type(window, "txtUsername", "ann@example.test");
    type(window, "txtPassword", "pw");
    click(window, "CmdOK");
    EXPECT_EQ(titles().size(), 1) << "no box";
    EXPECT_EQ(child<QLineEdit>(window, "txtUsername")->text(), "ann@example.test");
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowsTest, SignUpCreatesTheAccountAndStoresIt) {
    context.DialogCancelled = true;
    FrmSignOn window(context, pages);
    window.show();
    // Registered before the click, because CmdCreateAccount opens FrmNewAccount modally and only
    // returns once it closes. The callback checks the default sex "F", then fills and submits the
    // form.
    whenShown("FrmNewAccount", [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), "Create New Brisvane Account");
        EXPECT_EQ(child<QComboBox>(w, "ctSex")->currentData().toString(), "F");
        fillAccount(w);
        click(w, "CmdOK");
    });
    click(window, "CmdCreateAccount");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(context.DialogCancelled);
    QSqlQuery row = context.Conn->query("select username, password, Sex from users where [key]=1");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), "ann@example.test");
    // The users row keeps an empty password; the password lives only in the credential store. The
    // sent form body carries it, and the birth date, unencoded once parsed.
    EXPECT_EQ(row.value(1).toString(), "");
    EXPECT_EQ(row.value(2).toString(), "F");
    EXPECT_EQ(CredentialStore::readPassword("ann@example.test").value_or(""), "p&ss=1");
    const auto values = formValues(only(trayPages::CreateAccount).body);
    EXPECT_EQ(values.value("p"), "p&ss=1");
    EXPECT_EQ(values.value("dob"), "03071980");
}

TEST_F(WindowsTest, SignUpCancelledLeavesTheSignInWindowNoLongerTopmost) {
    context.DialogCancelled = true;
    FrmSignOn window(context, pages);
    window.show();
    whenShown("FrmNewAccount", [](QWidget& w) { click(w, "CmdCancel"); });
    click(window, "CmdCreateAccount");
    EXPECT_TRUE(context.DialogCancelled);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(IsTopMost(window));
    // After cancelling, users row 1 still holds "BRV_INSTALL", so nothing was stored. The sign-in
    // window stays open but leaves the topmost band, and its own Cancel then rejects it.
    EXPECT_EQ(context.Conn->scalar("select username from users where [key]=1").toString(), "BRV_INSTALL");
    click(window, "CmdCancel");
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowsTest, NewAccountShowsTheFirstFailedCheckAndMovesTheFocus) {
    FrmNewAccount window(context, pages);
    window.show();
    // Each click shows only the first failed check. Empty fields fail on the birth date first;
    // filled fields with a confirmation email differing only in case fail the exact-match check,
    // and focus goes to the first email field.
    click(window, "CmdOK");
    fillAccount(window);
    type(window, "TxtEmail2", "Ann@example.test");
    click(window, "CmdOK");
    const auto& shown = env.prompter().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "You must enter a valid birth date.");
    EXPECT_EQ(shown[1].text, "The email addresses must match exactly.");
    EXPECT_EQ(shown[1].title, "PROBLEM");
    EXPECT_EQ(window.focusWidget(), child<QLineEdit>(window, "txtEmail"));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(WindowsTest, TheEmptyBirthDateSaysItsOrderAndTakesTypingFromItsStartWhereverItIsClicked) {
    FrmNewAccount window(context, pages);
    window.show();
    EXPECT_EQ(child<QLabel>(window, "lblDateOrder")->text(), "MM/DD/YYYY");
    auto* date = child<QLineEdit>(window, "ctDOB");
    // The click lands 4 px from the right edge, yet typing still starts at the beginning of the
    // empty date field.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 4, date->height() / 2));
    QTest::keyClicks(date, "03071980");
    EXPECT_EQ(date->displayText(), "03/07/1980");
}

TEST_F(WindowsTest, NewAccountTakenOrUnreachableStaysOpenWithTheReason) {
    FrmNewAccount window(context, pages);
    window.show();
    fillAccount(window);
    // The gateway answers the sign-up with error "2", which the window reports as an email already
    // in use. It moves focus to the first-name field and stays open.
    scriptAccountError(gateway, "2");
    click(window, "CmdOK");
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_TRUE(env.prompter().shown()[0].text.startsWith("A user with this email address already exists."));
    EXPECT_EQ(window.focusWidget(), child<QLineEdit>(window, "TxtFirstName"));
    EXPECT_TRUE(window.isVisible());

    // With the web base on a port nothing listens on, a second prompt says the server could not be
    // reached. The window stays open, and its result is still 0, the value before the dialog is
    // ended.
    context.Settings.WebBase = "http://127.0.0.1:1"; // nothing listens there
    click(window, "CmdOK");
    ASSERT_EQ(env.prompter().shown().size(), 2u);
    EXPECT_TRUE(env.prompter().shown()[1].text.contains("could not be reached"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.result(), 0);
}

TEST_F(WindowsTest, ApprovalCancelAndCloseBothCancel) {
    // Runs once with the Cancel button and once with the close box. DialogCancelled is reset and a
    // fresh window built each pass, so each pass proves the flag and one cancelled signal on its
    // own.
    for (bool closeBox : {false, true}) {
        context.DialogCancelled = false;
        FrmApproval window(context);
        QSignalSpy cancelled(&window, &FrmApproval::cancelled);
        window.show();
        EXPECT_EQ(window.windowTitle(), "Checking for Parental Verification");
        if (closeBox)
            window.close();
        else
            click(window, "CmdCancel");
        EXPECT_TRUE(context.DialogCancelled);
        EXPECT_EQ(cancelled.size(), 1);
    }
}

TEST_F(WindowsTest, ApprovalAndWarningLinksOpenTheirPages) {
    FrmApproval approval(context);
    // The link target passed is ignored. Each label opens its own page, and the opened list
    // records the URLs in order: the approval page with its id, then the connection page.
    emit child<QLabel>(approval, "label3")->linkActivated("#");
    FrmWarning warning(context);
    EXPECT_EQ(warning.windowTitle(), "No Internet Connection Found");
    emit child<QLabel>(warning, "label3")->linkActivated("#");
    EXPECT_EQ(opened, (QStringList{gateway.url("/brv/approval.asp?id=11111111222233334444555555555555"),
                                   gateway.url("/connection.asp")}));
    EXPECT_TRUE(child<QLabel>(warning, "label3")->text().contains("#C000C0"));
    FrmNewAccount account(context, pages);
    emit child<QLabel>(account, "Label13")->linkActivated("#");
    EXPECT_EQ(opened.last(), gateway.url("/privacy-policy.asp"));
}

TEST_F(WindowsTest, TheMessageCenterShowsActsAndStores) {
    // Two rows are inserted, both unread and unsaved, with the same date and different subjects.
    // The first listed message is expected to be "Welcome".
    for (const char* subject : {"Welcome", "News"})
        ASSERT_TRUE(
            context.Conn->exec("insert into messages (ID, [Date], Ack, expires, save, mode, URL, URLCaption, "
                               "Subject, Message) values (1, ?, 0, 0, 0, 1, 'http://news.test/', 'Read on', "
                               "?, 'Hello')",
                               {DbConnection::toDbTime(QDateTime(QDate(2026, 3, 7), QTime(9, 0))), subject}));
    cTxMessageList list(*context.Conn);
    FrmMessages window(list, *context.Conn);
    window.LoadMessages();
    window.show();
    auto* view = child<QTreeWidget>(window, "ctList1");
    ASSERT_EQ(view->topLevelItemCount(), 2);
    const int first = list.Messages[0]->Key;
    const int second = list.Messages[1]->Key;

    whenShown("FrmReadMessage", [](QWidget& w) {
        EXPECT_EQ(child<QLabel>(w, "LblSubject")->text(), "Subject: Welcome");
        EXPECT_EQ(child<QLabel>(w, "LblDate")->text(),
                  "Date: " +
                      QLocale().toString(QDateTime(QDate(2026, 3, 7), QTime(9, 0)), QLocale::ShortFormat));
        EXPECT_TRUE(child<QLabel>(w, "LblURL")->isVisibleTo(&w));
        // Closing the reader by its close box marks the message read and saved, so ack + save
        // becomes 2.
        w.close(); // the close box: read and kept
    });
    window.ShowMessage(first);
    EXPECT_EQ(context.Conn->scalar("select ack + save from messages where [key]=?", {first}).toInt(), 2);

    // No to the delete prompt keeps the message; Yes removes its row and its line in the list,
    // leaving one.
    env.prompter().answerMessage(Prompter::No);
    whenShown("FrmReadMessage", [](QWidget& w) { click(w, "CmdDelete"); });
    window.ShowMessage(second);
    EXPECT_EQ(env.prompter().shown().back().title, "DELETE MESSAGE?");
    EXPECT_EQ(context.Conn->scalar("select ack + save from messages where [key]=?", {second}).toInt(), 2)
        << "No keeps it, read and kept";

    env.prompter().answerMessage(Prompter::Yes);
    whenShown("FrmReadMessage", [](QWidget& w) { click(w, "CmdDelete"); });
    window.ShowMessage(second);
    EXPECT_EQ(context.Conn->scalar("select count(*) from messages where [key]=?", {second}).toInt(), 0);
    EXPECT_EQ(view->topLevelItemCount(), 1);

    whenShown("FrmReadMessage", [](QWidget& w) { click(w, "CmdUnread"); });
    window.ShowMessage(first);
    // Unread clears ack, and checking the row's box in the list sets it again, so the checkbox and
    // ack move together.
    EXPECT_EQ(context.Conn->scalar("select ack from messages where [key]=?", {first}).toInt(), 0);
    view->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(context.Conn->scalar("select ack from messages where [key]=?", {first}).toInt(), 1);
    window.ShowMessage(4711); // gone since the list was filled: nothing breaks
}

TEST_F(WindowsTest, NoMessagesSaysSo) {
    cTxMessageList list(*context.Conn);
    // With an empty list, the message center shows one "No Messages" prompt instead of a window.
    ShowMessageCenter(list, *context.Conn);
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "No Messages");
    EXPECT_EQ(env.prompter().shown()[0].text, "There are no messages to display.");
}
