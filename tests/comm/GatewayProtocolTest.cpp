/*
 * Checks the builders in GatewayProtocol against fixed expected strings: each command's address,
 * form-encoding of values, request bodies, the service host, and the two time-of-day stamps. The
 * address table shows which fields are trimmed and how each is encoded. User names, passwords and
 * XML use URLEncodeEx, time zone names escape blanks as %20, and the machine fields go out raw.
 * TmrNow and TimerText either take a QTime or read a clock that TimerClockOverride replaces for
 * its scope, and leaving a nested scope brings back the outer clock.
 */
#include "GatewayProtocol.h"

#include <gtest/gtest.h>

using namespace brv;

namespace {

// Fixed bases that are only placed in front of the built addresses and never contacted.
const QString kGateway = QStringLiteral("http://gw.test/brv/gw.asp");
const QString kPoll = QStringLiteral("http://poll.test/brv/poll.asp");
const QString kUpload = QStringLiteral("http://up.test/brv/up.asp");
const QString kHost = QStringLiteral("http://gw.test");

// One row of the address table: what the builder returned and the exact text expected.
struct UrlCase {
    const char* what;
    QString built;
    const char* expected;
};

} // namespace

TEST(GatewayProtocol, EveryCommandsAddress) {
    // The fields carry reserved characters and leading or trailing blanks, so each row also shows
    // which fields are trimmed. u and p go through URLEncodeEx untrimmed. c and mn are trimmed but
    // not encoded, so "MY PC" keeps its raw space. tzn is trimmed with blanks as %20.
    const SessionOpening opening{QStringLiteral("john.doe@mail.test"),
                                 QStringLiteral("p a&ss%+"),
                                 QStringLiteral(" {0F1E2D3C-GUID} "),
                                 QStringLiteral(" MY PC "),
                                 60000,
                                 QStringLiteral(" W. Europe Standard Time "),
                                 -120};
    // Further rules the rows fix: the approval check sends int=0 and no zone, and the close
    // address keeps blanks around tmrnow's equals sign. Negative keys keep their sign. The
    // ClientData kind chooses cmd 115, 116 or 117, and TitleOnly adds mode=t. CheckLoginBody trims
    // both fields. CreateAccountBody writes the birth date as MMddyyyy, so 7 March 1980 becomes
    // 03071980. ServiceHost keeps the scheme and port and writes HTTPS in lower case.
    const UrlCase cases[] = {
        {"session opening", InitSessionUrl(kGateway, opening, 43210),
         "http://gw.test/brv/gw.asp?cmd=100&u=john%2Edoe%40mail%2Etest&p=p+a%26ss%25%2B&c={0F1E2D3C-GUID}"
         "&mn=MY PC&int=60000&tzn=W.%20Europe%20Standard%20Time&tzo=-120&tmrnow=43210"},
        {"session opening of a new object", InitSessionUrl(kGateway, SessionOpening(), 0),
         "http://gw.test/brv/gw.asp?cmd=100&u=&p=&c=&mn=&int=0&tzn=&tzo=0&tmrnow=0"},
        {"session opening in a zone whose name holds a plus",
         InitSessionUrl(kGateway, {{}, {}, {}, {}, 0, QStringLiteral("GMT+05:00"), -300}, 1),
         "http://gw.test/brv/gw.asp?cmd=100&u=&p=&c=&mn=&int=0&tzn=GMT%2B05%3A00&tzo=-300&tmrnow=1"},
        {"approval check",
         ApprovalCheckUrl(kGateway, QStringLiteral(" a@b.test"), QStringLiteral("p&w "),
                          QStringLiteral(" ID7 "), QStringLiteral(" PC "), 5),
         "http://gw.test/brv/gw.asp?cmd=100&u=+a%40b%2Etest&p=p%26w+&c=ID7&mn=PC&int=0&tmrnow=5"},
        {"session close", CloseSessionUrl(kGateway, 1001, 86400),
         "http://gw.test/brv/gw.asp?cmd=101&sess=1001&tmrnow = 86400"},
        {"poll", CheckUrl(kPoll, 1001, 0), "http://poll.test/brv/poll.asp?cmd=102&sess=1001&tmrnow=0"},
        {"refusal", SendRequestErrorUrl(kGateway, 1001, 77, RequestErrorCode::ReqErrUnsupported, 9),
         "http://gw.test/brv/gw.asp?cmd=107&sess=1001&rk=77&ec=26&tmrnow=9"},
        {"refusal, busy", SendRequestErrorUrl(kGateway, 1001, 78, RequestErrorCode::ReqErrBusy, 9),
         "http://gw.test/brv/gw.asp?cmd=107&sess=1001&rk=78&ec=12&tmrnow=9"},
        {"acknowledgement", AckRequestUrl(kGateway, 77, 1001, 9),
         "http://gw.test/brv/gw.asp?cmd=108&rk=77&sess=1001&tmrnow=9"},
        {"delivered", MarkRequestDeliveredUrl(kGateway, 77, 1001, 9),
         "http://gw.test/brv/gw.asp?cmd=109&rk=77&sess=1001&tmrnow=9"},
        {"in progress", MarkRequestInProgressUrl(kGateway, 77, 1001, 9),
         "http://gw.test/brv/gw.asp?cmd=121&rk=77&sess=1001&tmrnow=9"},
        {"dead", MarkRequestDeadUrl(kGateway, -77, -1, 9),
         "http://gw.test/brv/gw.asp?cmd=122&rk=-77&sess=-1&tmrnow=9"},
        {"upload block",
         UploadBlockUrl(kUpload, 1001, 77, 17, 4711, 9,
                        QStringLiteral("<?xml version='1.0'?>\r\n<BRVXML A=\"1\"/>")),
         "http://up.test/brv/up.asp?cmd=111&sess=1001&rk=77&fk=17&wk=4711&tmrnow=9"
         "&xml=%3C%3Fxml+version%3D%271%2E0%27%3F%3E%0D%0A%3CBRVXML+A%3D%221%22%2F%3E"},
        {"index update", SendIndexUpdateUrl(kGateway, 1001, 9),
         "http://gw.test/brv/gw.asp?cmd=112&sess=1001&tmrnow=9"},
        {"client details",
         SendClientDataUrl(kGateway, ClientData::Details, 1001, 77, QStringLiteral(" Eastern Standard Time "),
                           -5, 9),
         "http://gw.test/brv/gw.asp?cmd=115&sess=1001&rk=77&tzn=Eastern%20Standard%20Time&tzo=-5&tmrnow=9"},
        {"client database",
         SendClientDataUrl(kGateway, ClientData::Database, 1001, 77, QStringLiteral("UTC"), 0, 9),
         "http://gw.test/brv/gw.asp?cmd=116&sess=1001&rk=77&tzn=UTC&tzo=0&tmrnow=9"},
        {"client data, empty",
         SendClientDataUrl(kGateway, ClientData::Empty, 1001, 77, QStringLiteral("UTC"), 1, 9),
         "http://gw.test/brv/gw.asp?cmd=117&sess=1001&rk=77&tzn=UTC&tzo=1&tmrnow=9"},
        {"client data in a zone whose name holds a plus",
         SendClientDataUrl(kGateway, ClientData::Empty, 1001, 77, QStringLiteral("GMT+05:00"), 5, 9),
         "http://gw.test/brv/gw.asp?cmd=117&sess=1001&rk=77&tzn=GMT%2B05%3A00&tzo=5&tmrnow=9"},
        {"channel information",
         GetChannelInfoUrl(kGateway, ChannelInfoQuery::Full, QStringLiteral("a b@c.test"), 1001, 42, 9),
         "http://gw.test/brv/gw.asp?cmd=118&u=a+b%40c%2Etest&sess=1001&k=42&tmrnow=9"},
        {"channel title",
         GetChannelInfoUrl(kGateway, ChannelInfoQuery::TitleOnly, QStringLiteral("a b@c.test"), 1001, 42, 9),
         "http://gw.test/brv/gw.asp?cmd=118&mode=t&u=a+b%40c%2Etest&sess=1001&k=42&tmrnow=9"},
        {"file information", GetFileInfoUrl(kGateway, QStringLiteral("u@x"), 1001, 42, -7, 9),
         "http://gw.test/brv/gw.asp?cmd=119&u=u%40x&sess=1001&k=42&f=-7&tmrnow=9"},
        {"folder deletion", DeleteFolderUrl(kGateway, 1001, 42, 9),
         "http://gw.test/brv/gw.asp?cmd=120&sess=1001&k=42&tmrnow=9"},
        {"document body", ContentBody(QStringLiteral("<a b='1'/>")), "content=%3Ca+b%3D%271%27%2F%3E"},
        {"empty document body", ContentBody(QString()), "content="},
        {"service host", ServiceHost(QStringLiteral("http://gw.test:8080/brv/gw.asp")),
         "http://gw.test:8080"},
        {"https service host", ServiceHost(QStringLiteral("https://gw.test/brv/gw.asp")), "https://gw.test"},
        {"login check over https",
         CheckLoginUrl(ServiceHost(QStringLiteral("HTTPS://gw.test/brv/gw.asp")), QStringLiteral("1.5")),
         "https://gw.test/brv/svcchecklogin.asp?t=1.5"},
        {"login check", CheckLoginUrl(kHost, QStringLiteral("43210.57")),
         "http://gw.test/brv/svcchecklogin.asp?t=43210.57"},
        {"login body", CheckLoginBody(QStringLiteral(" a@b.test "), QStringLiteral(" p&w+%= ")),
         "u=a%40b%2Etest&p=p%26w%2B%25%3D"},
        {"account creation", CreateAccountUrl(kHost, QStringLiteral("5.5")),
         "http://gw.test/brv/svccreateaccount.asp?t=5.5"},
        {"account body",
         CreateAccountBody(QStringLiteral(" a@b "), QStringLiteral("pw"), QStringLiteral(" Ann Marie "),
                           QStringLiteral(" O'Lee&Co "), QStringLiteral(" F "), QDate(1980, 3, 7)),
         "u=a%40b&p=pw&f=Ann+Marie&l=O%27Lee%26Co&s=F&dob=03071980"},
        {"version check",
         CheckVersionUrl(kHost, QStringLiteral(" ID7 "), QStringLiteral(" 1 "), QStringLiteral("2.4.17"),
                         QStringLiteral("5.5")),
         "http://gw.test/brv/svccheckversion.asp?id=ID7&org=1&v=2%2e4%2e17&t=5.5"},
        {"session making", MakeSessionUrl(kHost, QStringLiteral("5.5"), QStringLiteral(" ID7 ")),
         "http://gw.test/brv/svcmakesession.asp?t=5.5&c=ID7"},
        {"session killing", KillSessionUrl(kHost, QStringLiteral("5.5"), QStringLiteral(" ID7 ")),
         "http://gw.test/brv/svckillsession.asp?t=5.5&c=ID7"},
        {"next upload", NextUploadUrl(kHost, 1001, 2, 9),
         "http://gw.test/brv/txgetnextupload.asp?sess=1001&type=2&tmrnow=9"},
        {"upload status", UploadStatusUrl(kHost, 4711, 1001, 9),
         "http://gw.test/brv/txgetuploadstatus.asp?k=4711&sess=1001&tmrnow=9"},
    };
    // Expected strings are given as UTF-8 bytes and compared as QString.
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.built, QString::fromUtf8(c.expected));
    }
}

// Only A-Z, a-z and 0-9 pass unchanged and a space becomes +. Every other character, including
// -._~*'()!, becomes %XX of its UTF-8 bytes in upper-case hex. A four-byte character gives four
// escapes, NUL gives %00, and an empty string stays empty.
TEST(GatewayProtocol, FormEncoding) {
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        {QStringLiteral("a b+c%"), "a+b%2Bc%25"},
        {QStringLiteral("AZaz09"), "AZaz09"},
        {QStringLiteral("&=?/#:;,"), "%26%3D%3F%2F%23%3A%3B%2C"},
        {QStringLiteral("-._~*'()!"), "%2D%2E%5F%7E%2A%27%28%29%21"},
        {QStringLiteral("<\"'>"), "%3C%22%27%3E"},
        {QStringLiteral("\t\r\n"), "%09%0D%0A"},
        {QString(QChar(0x7F)), "%7F"},
        {QString(QChar(0)), "%00"},
        {QStringLiteral("é"), "%C3%A9"},
        {QStringLiteral("€ 5"), "%E2%82%AC+5"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"},
        {QStringLiteral("  "), "++"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(URLEncodeEx(c.in), QString::fromLatin1(c.out));
    }
}

// Rounds seconds since midnight, with halves going to the even number. For example, 0.5 gives 0,
// 1.5 gives 2 and 2.5 gives 2. 23:59:59.500 is 86399.5, which gives 86400, so the result ranges
// from 0 to 86400 inclusive. 12:00:10.570 is 43210.57, which gives 43211.
TEST(GatewayProtocol, TmrnowRoundsHalvesToEven) {
    const struct {
        QTime time;
        int seconds;
    } cases[] = {
        {QTime(0, 0), 0},
        {QTime(0, 0, 0, 499), 0},
        {QTime(0, 0, 0, 500), 0},
        {QTime(0, 0, 0, 501), 1},
        {QTime(0, 0, 1, 500), 2},
        {QTime(0, 0, 2, 500), 2},
        {QTime(0, 0, 2, 999), 3},
        {QTime(12, 0, 10, 570), 43211},
        {QTime(23, 59, 58, 500), 86398},
        {QTime(23, 59, 59, 0), 86399},
        {QTime(23, 59, 59, 499), 86399},
        {QTime(23, 59, 59, 500), 86400},
        {QTime(23, 59, 59, 999), 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString());
        EXPECT_EQ(TmrNow(c.time), c.seconds);
    }
}

// Seconds since midnight with their fraction, with trailing zeros dropped. 23:59:59.999 is
// 86399.999, which rounded to seven digits is 86400.00 and so prints as 86400. The decimal
// separator comes from the locale passed in, so German gives 43210,57.
TEST(GatewayProtocol, TimerTextKeepsSevenDigitsAndTheLocaleSeparator) {
    const QLocale c = QLocale::c();
    EXPECT_EQ(TimerText(QTime(12, 0, 10, 570), c), QStringLiteral("43210.57"));
    EXPECT_EQ(TimerText(QTime(23, 59, 59, 990), c), QStringLiteral("86399.99"));
    EXPECT_EQ(TimerText(QTime(23, 59, 59, 999), c), QStringLiteral("86400"));
    EXPECT_EQ(TimerText(QTime(0, 0, 1, 250), c), QStringLiteral("1.25"));
    EXPECT_EQ(TimerText(QTime(0, 0), c), QStringLiteral("0"));
    EXPECT_EQ(TimerText(QTime(12, 0, 10, 570), QLocale(QLocale::German)), QStringLiteral("43210,57"));
}

TEST(GatewayProtocol, StampsReadTheInstalledClock) {
    {
        // While the override lives, the stamps read its clock: 23:59:59.600 is 86399.6 seconds,
        // which rounds up to 86400.
        TimerClockOverride outer([] { return QTime(23, 59, 59, 600); });
        EXPECT_EQ(TmrNow(), 86400);
        {
            // An inner override wins while it lives, and at its end the outer clock comes back,
            // which the checks after it show.
            TimerClockOverride inner([] { return QTime(0, 0, 0, 400); });
            EXPECT_EQ(TmrNow(), 0);
            EXPECT_EQ(TimerText(QLocale::c()), QStringLiteral("0.4"));
        }
        EXPECT_EQ(TmrNow(), 86400);
        EXPECT_EQ(TimerText(QLocale::c()), QStringLiteral("86399.6"));
    }
    // With no override left the stamp reads the real time, so only its range, 0 to 86400
    // inclusive, can be checked.
    const int now = TmrNow();
    EXPECT_GE(now, 0);
    EXPECT_LE(now, 86400);
}
