/*
 * Tests ServicePages, the calls the tray makes to the web service, against a TestGateway supplied
 * with the rest of the fixture by TrayFixture. The areas covered are opening a session with
 * retries and a warning, checking a login, creating an account, comparing versions and checking
 * for updates, the approval probe, closing the session, and reading answer documents through
 * ErrorOrValue and ValueUnlessError. Each test scripts the gateway's replies, calls a page, then
 * checks the result, the request as recorded, and any pages opened or prompts shown. refusedBase
 * and refusedUrl give the unreachable cases.
 */
#include "PortHold.h"
#include "TrayFixture.h"

using namespace brv;
using namespace brv::test;
using namespace std::chrono_literals;

namespace {

class ServicePagesTest : public TrayFixture {};

} // namespace

TEST_F(ServicePagesTest, TheSessionOpensWhenTheServiceAnswersLate) {
    // A session answer delayed by 3000 ms must still count as connected, and no warning may
    // appear.
    scriptLateSession(gateway, 3000);
    bool warned = false;
    pages.setNoConnectionHandler([&] { warned = true; });
    EXPECT_TRUE(pages.ConnectToServer());
    EXPECT_FALSE(warned);
    const RecordedRequest request = only(trayPages::MakeSession);
    // The fixture's client id, the same value that is appended to the page opened in the account
    // test.
    EXPECT_EQ(request.queryValue("c"), "11111111222233334444555555555555");
    EXPECT_TRUE(request.queryValue("t"));
}

TEST_F(ServicePagesTest, TheSessionIsTriedAgainUntilTheServiceAnswers) {
    // Three failed attempts come first. A long overall limit and a 50 ms pause leave room for
    // retries, so at least four requests arrive before the session opens.
    scriptSessionFailures(gateway, 3);
    pages.setConnectTime(120s, 50ms);
    bool warned = false;
    pages.setNoConnectionHandler([&] { warned = true; });
    EXPECT_TRUE(pages.ConnectToServer());
    EXPECT_FALSE(warned);
    EXPECT_GE(gateway.requests().size(), 4);
}

TEST_F(ServicePagesTest, NoSessionWithinTheTimeShowsTheWarningAndGivesUp) {
    context.Settings.WebBase = refusedBase();
    // No session can open within 1.5 s; the warning handler runs exactly once and the call returns
    // false.
    pages.setConnectTime(1500ms, 100ms);
    int warnings = 0;
    pages.setNoConnectionHandler([&] { ++warnings; });
    EXPECT_FALSE(pages.ConnectToServer());
    EXPECT_EQ(warnings, 1);
}

TEST_F(ServicePagesTest, AnErrorInTheSessionAnswerMeansNoSession) {
    // The scripted error covers one call only; the second call gets the gateway's own answer and
    // returns 1.
    gateway.onPage(trayPages::MakeSession, GatewayReply::errors({"5"}));
    EXPECT_EQ(pages.MakeSession(), 0);
    EXPECT_EQ(pages.MakeSession(), 1) << "the gateway's own answer opens it";
}

TEST_F(ServicePagesTest, LoginAcceptedRefusedAndUnreachable) {
    // The default gateway accepts and gives 1. Scripted answers come through as 2 and -2, while an
    // error page or an unreachable gateway gives 0.
    EXPECT_EQ(pages.VerifyLogin("ann@example.test", "pw"), 1);
    scriptLoginAnswer(gateway, 2, 1);
    EXPECT_EQ(pages.VerifyLogin("ann@example.test", "pw"), 2);
    scriptLoginError(gateway, -2, 1);
    EXPECT_EQ(pages.VerifyLogin("ann@example.test", "pw"), -2);
    gateway.onPage(trayPages::CheckLogin, GatewayReply::httpError());
    EXPECT_EQ(pages.VerifyLogin("ann@example.test", "pw"), 0) << "a page that is no answer document";
    context.Settings.WebBase = refusedBase();
    EXPECT_EQ(pages.VerifyLogin("ann@example.test", "pw"), 0);
}

TEST_F(ServicePagesTest, EveryCharacterOfThePasswordReachesTheLoginCheck) {
    // The ampersand, equals sign, plus, space, percent and accented letter would each be altered
    // or split by careless form encoding.
    const QString password = QStringLiteral("a&b=c+d %e\u00e9");
    pages.VerifyLogin(" ann@example.test ", password);
    const RecordedRequest request = only(trayPages::CheckLogin);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.target.contains("a%26b")) << "the password is in the body only";
    const auto values = formValues(request.body);
    // The spaces around the address are trimmed, while the password arrives unchanged.
    EXPECT_EQ(values.value("u"), "ann@example.test");
    EXPECT_EQ(values.value("p"), password);
}

TEST_F(ServicePagesTest, AccountCreatedOpensTheNamedPagesWithTheClientId) {
    // The answer names a page after the '|'. Creating the account opens that page with ?id= and
    // the client id, and keeps the email and password in the context.
    scriptAccountAnswer(gateway, {{"welcome|http://pages.test/brv/kids.asp", "1"}});
    const auto answer = pages.CreateAccount("ann@example.test", "p&w", "Ann", "Lee&Co", "F", "03/07/1980");
    EXPECT_EQ(answer.outcome, ServicePages::AccountOutcome::Created);
    EXPECT_EQ(opened, QStringList{"http://pages.test/brv/kids.asp?id=11111111222233334444555555555555"});
    EXPECT_EQ(context.AccountEmail, "ann@example.test");
    EXPECT_EQ(context.AccountPassword, "p&w");
    const auto values = formValues(only(trayPages::CreateAccount).body);
    EXPECT_EQ(values.value("p"), "p&w");
    EXPECT_EQ(values.value("l"), "Lee&Co");
    EXPECT_EQ(values.value("s"), "F");
    // The date goes out as 03071980, with the slashes removed.
    EXPECT_EQ(values.value("dob"), "03071980");
}

TEST_F(ServicePagesTest, AccountAddressTakenRefusedAndUnreachableAreFailures) {
    // Error "2" means the address is taken. Any other error text means Refused and is carried in
    // reason, and no connection means Unreachable.
    scriptAccountError(gateway, "2");
    EXPECT_EQ(pages.CreateAccount("ann@example.test", "pw", "Ann", "Lee", "", "03/07/1980").outcome,
              ServicePages::AccountOutcome::AddressTaken);
    TestGateway other;
    ASSERT_TRUE(other.listen());
    context.Settings.WebBase = other.url({});
    scriptAccountError(other, "Database unavailable");
    const auto refused = pages.CreateAccount("ann@example.test", "pw", "Ann", "Lee", "", "03/07/1980");
    EXPECT_EQ(refused.outcome, ServicePages::AccountOutcome::Refused);
    EXPECT_EQ(refused.reason, "Database unavailable");
    context.Settings.WebBase = refusedBase();
    EXPECT_EQ(pages.CreateAccount("ann@example.test", "pw", "Ann", "Lee", "", "03/07/1980").outcome,
              ServicePages::AccountOutcome::Unreachable);
    EXPECT_TRUE(context.AccountEmail.isEmpty()) << "no failure signs the account in";
}

TEST(CompareVersions, ComparesTheFirstThreeNumbersAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {{"2.4.9", "2.4.17", 2}, {"2.5.0", "2.4.17", 1},      {"2.4.17", "2.4.17", 0},
                          {"3.0.0", "2.4.17", 1}, {"2.4.17.9", "2.4.17.1", 0}, {"10.0.0", "9.9.9", 1},
                          {"", "0.0.0", 0},       {"2.4", "2.4.1", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ServicePages::CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(ServicePagesTest, VersionCheckSendsTheOwnVersionAndTakesTheThreeKindsOfUpdate) {
    pages.setOwnVersion("2.4.17");
    struct Case {
        const char* version;
        const char* kind;
        const char* redirect;
        ServicePages::UpdateCheck expected;
        bool opens;
    };
    // Kinds 1 and 2 open the page and kind 3 asks first. An empty page, kind 5 or an older offered
    // version stay Silent.
    const Case cases[] = {
        {"2.5.0", "1", "http://up.test/1", ServicePages::UpdateCheck::Opened, true},
        {"2.5.0", "2", "http://up.test/2", ServicePages::UpdateCheck::Optional, true},
        {"3.0.0", "3", "http://up.test/3", ServicePages::UpdateCheck::Required, true},
        {"3.0.0", "3", "", ServicePages::UpdateCheck::Silent, false},
        {"3.0.0", "5", "http://up.test/5", ServicePages::UpdateCheck::Silent, false},
        {"2.4.9", "1", "http://up.test/old", ServicePages::UpdateCheck::Silent, false},
    };
    // Each case gets its own gateway. The request is always an empty-bodied POST carrying v=2.4.17
    // and org=1 in the query.
    for (const Case& c : cases) {
        TestGateway offering;
        ASSERT_TRUE(offering.listen());
        context.Settings.WebBase = offering.url({});
        scriptVersionOffer(offering, c.version, c.kind, c.redirect);
        opened.clear();
        env.prompter().answerMessage(Prompter::Yes);
        EXPECT_EQ(pages.CheckForUpdates(false), c.expected) << c.version << " " << c.kind;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.version << " " << c.kind;
        const RecordedRequest request = offering.requests().value(0);
        EXPECT_EQ(request.method, "POST");
        EXPECT_FALSE(request.hasHeader("Content-Type")) << "a post without a body names no content type";
        EXPECT_EQ(request.header("Content-Length"), "0");
        EXPECT_EQ(formValues(request.query()).value("v"), "2.4.17");
        EXPECT_EQ(request.queryValue("org"), "1");
    }
    EXPECT_TRUE(context.UpdateAvailable);
    // Across all six cases a prompt appears only once, for the required update that has a page: a
    // Yes/No question titled as required.
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "REQUIRED UPDATE AVAILABLE");
    EXPECT_EQ(env.prompter().shown()[0].buttons, Prompter::YesNo);
}

TEST_F(ServicePagesTest, ARequiredUpdateRefusedOpensNothingButStillEnds) {
    pages.setOwnVersion("2.4.17");
    scriptVersionOffer(gateway, "3.0.0", "3", "http://up.test/3");
    env.prompter().answerMessage(Prompter::No);
    // Answering No opens nothing, yet the result is still Required.
    EXPECT_EQ(pages.CheckForUpdates(false), ServicePages::UpdateCheck::Required);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ServicePagesTest, AnnouncedCheckSaysTheVersionIsCurrent) {
    pages.setOwnVersion("2.4.17");
    scriptVersionOffer(gateway, "2.4.17", "1", "http://up.test/1");
    EXPECT_EQ(pages.CheckForUpdates(true), ServicePages::UpdateCheck::Current);
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "Program Current");
    EXPECT_EQ(env.prompter().shown()[0].text, "You are using the most current version of the Transmitter");
    // After a scripted error even an announced check ends Silent and shows no prompt.
    gateway.onNext(GatewayReply::errors({"1"}));
    EXPECT_EQ(pages.CheckForUpdates(true), ServicePages::UpdateCheck::Silent) << "an error ends it silently";
}

TEST_F(ServicePagesTest, AnUpdatePageThatIsNoWebAddressIsNotOpened) {
    pages.setOwnVersion("2.4.17");
    // A file address is not opened, and OpenUrl refuses a javascript one.
    scriptVersionOffer(gateway, "9.0.0", "1", "file:///etc/passwd");
    pages.CheckForUpdates(false);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(ServicePages::OpenUrl("javascript:alert(1)"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ServicePagesTest, TheApprovalProbeIsCommand100WithTheAccountEncoded) {
    // Against the default gateway the probe is positive. A pending answer, an error answer or an
    // unreachable gateway each give 0.
    EXPECT_GT(pages.CheckApproval("ann@example.test", " p&w=1 ", "pc-7", "CID"), 0);
    scriptApprovalPending(gateway, 1);
    EXPECT_EQ(pages.CheckApproval("ann@example.test", " p&w=1 ", "pc-7", "CID"), 0);
    gateway.on(100, GatewayReply::errors({"Not approved"}));
    EXPECT_EQ(pages.CheckApproval("ann@example.test", " p&w=1 ", "pc-7", "CID"), 0);
    const RecordedRequest probe = gateway.requestsFor(100).value(0);
    EXPECT_EQ(probe.path(), "/brv/gateway.asp");
    const auto values = formValues(probe.query());
    // The password keeps its spaces, '&' and '=' once the query is decoded.
    EXPECT_EQ(values.value("p"), " p&w=1 ") << "sent as typed, every character intact";
    EXPECT_EQ(values.value("u"), "ann@example.test");
    EXPECT_EQ(values.value("mn"), "pc-7");
    EXPECT_EQ(values.value("int"), "0");
    EXPECT_TRUE(probe.queryValue("tmrnow"));
    context.Settings.GatewayUrl = refusedUrl();
    EXPECT_EQ(pages.CheckApproval("ann@example.test", "pw", "pc-7", "CID"), 0);
}

TEST_F(ServicePagesTest, SessionCloseAndWelcomePage) {
    EXPECT_EQ(pages.KillSession(), 1);
    // An empty answer body makes KillSession give 0.
    gateway.onPage(trayPages::KillSession, GatewayReply::emptyBody());
    EXPECT_EQ(pages.KillSession(), 0);
    pages.OpenWelcomePage();
    // The welcome page is the gateway's /redir/welcomeredir.asp.
    EXPECT_EQ(opened, QStringList{gateway.url("/redir/welcomeredir.asp")});
}

TEST(ReplyValues, ErrorOrValueAndValueUnlessError) {
    cResponse values;
    values.Load("<root><ITEM name=\"A\">3</ITEM><ITEM name=\"B\">7</ITEM></root>");
    cResponse withError;
    withError.Load("<root><ITEM name=\"A\">3</ITEM><ERROR name=\"ERROR\">-2</ERROR></root>");
    cResponse empty;
    empty.Load("<root></root>");
    cResponse notANumber;
    notANumber.Load("<html>Server Error</html>");
    // With two items the result is 7, item B's, rather than item A's 3. An ERROR element makes
    // ErrorOrValue give its -2 and ValueUnlessError give 0, and an empty or non-XML answer gives
    // 0.
    EXPECT_EQ(ErrorOrValue(values), 7);
    EXPECT_EQ(ValueUnlessError(values), 7);
    EXPECT_EQ(ErrorOrValue(withError), -2);
    EXPECT_EQ(ValueUnlessError(withError), 0);
    EXPECT_EQ(ErrorOrValue(empty), 0);
    EXPECT_EQ(ErrorOrValue(notANumber), 0);
    EXPECT_EQ(ValueUnlessError(notANumber), 0);
}
