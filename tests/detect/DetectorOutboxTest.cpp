// The detector and the entries other programs keep in the outbox: when it looks for them, and how it paces an
// entry the service refuses with an answer of its own.
#include "DetectorFixture.h"
#include "OpeningsPerMinute.h"
#include "store/Outbox.h"

#include <QSqlQuery>

using namespace brv;
using namespace std::chrono_literals;
using test::documentOf;
using test::GatewayReply;
using test::kIndexUpdate;
using test::TestEnvironment;
using test::TestGateway;

namespace {

class DetectorOutboxTest : public test::DetectorFixture {
protected:
    // Keeps a document of the media folder, as the wizard does, and lets go of it.
    qint64 keep(const QString& document) {
        QString error;
        Outbox outbox(*db);
        const qint64 key = outbox.KeepDocument(1, document, {}, error);
        EXPECT_NE(key, 0) << error.toStdString();
        outbox.Release(key);
        return key;
    }
    qsizetype updates() const { return gateway.requestsFor(kIndexUpdate).size(); }
    // Lets the detector run for that long, whatever happens.
    static void runFor(int ms) { QTest::qWait(ms); }
    // Keeps a channel that the service refuses with an answer of its own, again and again.
    qint64 keepRefused() {
        gateway.on(kIndexUpdate, GatewayReply::errors({"Unknown folder"}), TestGateway::Always);
        return keep("<REFUSED/>");
    }
    // Starts the detector with its refusals resting by the stepped clock now.
    void startResting(Detector& detector) {
        detector.setRestClock(steppedClock());
        start(detector);
    }
    // The detector tries again as often as it may.
    static void tryOften(Detector& detector) { detector.setRetryDelays(5, 20); }
    // Three minutes stepped a second at a time, the detector started again at each second when asked; the
    // openings in each minute.
    QList<qsizetype> secondsOfTries(Detector& detector, bool restarts) {
        return test::OpeningsInThreeMinutes(gateway, [&] {
            now += 1s;
            if (restarts) {
                start(detector);
                tryOften(detector);
            }
            runFor(25);
        });
    }
    // The detector's pauses after failed openings grow to 8-16 s (pauses of at least 1, 2, 4 and then 8 s):
    // at most ten openings in the first minute and eight in each minute after.
    static void ExpectTheDetectorsPace(const QList<qsizetype>& perMinute) {
        test::ExpectOpeningsAMinute(perMinute, 10, 8);
    }
    static void stop(Detector& detector) {
        bool stopped = false;
        QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
        detector.Quit();
        ASSERT_TRUE(until([&] { return stopped; }));
    }
};

} // namespace

// At rest the detector does not look at the outbox by the clock: an entry another program leaves there is
// looked for at the start, and when the program tells the detector of it.
TEST_F(DetectorOutboxTest, TheOutboxIsLookedAtWhenThereCanBeSomethingToFind) {
    keep("<BEFORE/>");
    Detector detector;
    start(detector);
    ASSERT_TRUE(until([&] { return updates() == 1; })) << "an entry kept before the start goes at the start";
    EXPECT_EQ(documentOf(gateway.requestsFor(kIndexUpdate).first()), "<BEFORE/>");
    ASSERT_TRUE(until([&] { return detector.atRest() && Outbox(*db).Waiting().empty(); }));

    keep("<UNTOLD/>");
    runFor(3000);
    EXPECT_EQ(updates(), 1) << "nothing looks at the outbox at rest";

    detector.OutboxChanged();
    ASSERT_TRUE(until([&] { return updates() == 2; }, 2000)) << "told, the detector delivers it promptly";
    EXPECT_EQ(documentOf(gateway.requestsFor(kIndexUpdate).last()), "<UNTOLD/>");
}

// The service refuses a kept channel for hours with an answer of its own ("Unknown folder"): after the first
// round the entry is tried once at growing pauses up to an hour, the user learns of it once in the message
// center, with the service's answer, and the folder's later changes go after it once the service takes it.
TEST_F(DetectorOutboxTest, ARefusalForHoursIsTriedAtGrowingPausesAndToldOnce) {
    const qint64 key = keepRefused();
    Detector detector;
    startResting(detector);
    ASSERT_TRUE(until([&] { return detector.NoticesStored() == 1; }, 60000));
    ASSERT_TRUE(until([&] { return detector.atRest(); }));
    const qsizetype firstRound = updates();
    EXPECT_GE(firstRound, 1);
    TestEnvironment::writeFile(media + "/late.mp3", "a later song");
    ASSERT_TRUE(until([&] { return fileColumn("late.mp3", "New").toInt() != 0; }));

    // Five hours in steps of ten minutes; each step tells the detector and lets a round run.
    QList<qsizetype> perStep;
    for (int step = 0; step < 30; ++step) {
        now += 10min;
        const qsizetype before = updates();
        detector.OutboxChanged();
        runFor(400);
        perStep << updates() - before;
    }
    const qsizetype later = updates() - firstRound;
    EXPECT_GE(later, 5);
    EXPECT_LE(later, 10) << "tries at about 10, 20, 30, 40, 60, 100, 160, 220 and 280 minutes";
    EXPECT_LE(*std::max_element(perStep.cbegin(), perStep.cend()), 1) << "one try a turn, no burst";
    EXPECT_EQ(perStep.mid(24).count(1), 1) << "an hour between the last tries";
    for (const test::RecordedRequest& request : gateway.requestsFor(kIndexUpdate))
        EXPECT_EQ(documentOf(request), "<REFUSED/>") << "the folder's changes wait behind it";

    EXPECT_EQ(detector.NoticesStored(), 1);
    QSqlQuery notice = db->query("select [subject], [message], [ack] from messages where [id]=?", {-key});
    ASSERT_TRUE(notice.next());
    EXPECT_EQ(notice.value(0).toString(), "Channel not sent");
    EXPECT_TRUE(notice.value(1).toString().contains("Brisvane answered: Unknown folder"))
        << notice.value(1).toString().toStdString();
    EXPECT_EQ(notice.value(2).toInt(), 0);
    EXPECT_FALSE(notice.next());

    // A restarted detector tries it once, not in a burst, and does not tell the user again.
    ASSERT_NO_FATAL_FAILURE(stop(detector));
    Detector restarted;
    const qsizetype beforeRestart = updates();
    startResting(restarted);
    ASSERT_TRUE(until([&] { return updates() > beforeRestart; }));
    runFor(1000);
    EXPECT_EQ(updates(), beforeRestart + 1);
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 1);

    // The service takes it at its next turn; the folder's later change follows it.
    gateway.forgetRules();
    now += 1h;
    restarted.OutboxChanged();
    ASSERT_TRUE(until([&] { return fileColumn("late.mp3", "New").toInt() == 0; }, 10000));
    const QList<test::RecordedRequest> sent = gateway.requestsFor(kIndexUpdate);
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(documentOf(sent[sent.size() - 2]), "<REFUSED/>");
    EXPECT_TRUE(documentOf(sent.last()).contains("NAME=\"late.mp3\""));
    EXPECT_TRUE(Outbox(*db).Waiting().empty());
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 1);
}

// The user deletes the notice of a refused channel: the next start tries the entry once, not in a burst, and
// does not tell the user again.
TEST_F(DetectorOutboxTest, ADeletedNoticeBringsNeitherABurstNorASecondNotice) {
    const qint64 key = keepRefused();
    {
        Detector detector;
        startResting(detector);
        ASSERT_TRUE(until([&] { return detector.NoticesStored() == 1; }, 60000));
        ASSERT_TRUE(until([&] { return detector.atRest(); }));
        ASSERT_NO_FATAL_FAILURE(stop(detector));
    }
    ASSERT_TRUE(db->exec("delete from messages where [id]=?", {-key}));

    Detector restarted;
    const qsizetype before = updates();
    startResting(restarted);
    ASSERT_TRUE(until([&] { return updates() > before; }));
    runFor(1000);
    EXPECT_EQ(updates(), before + 1) << "one try, not a burst";
    EXPECT_EQ(restarted.NoticesStored(), 0);
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 0);
}

// A folder whose kept channel the service refuses is moved: its whole index waits behind the channel's
// document, and follows it once the service takes it.
TEST_F(DetectorOutboxTest, AFolderIndexWaitsBehindItsHeldBackEntry) {
    TestEnvironment::writeFile(media + "/song.mp3", "a song");
    keepRefused();
    Detector detector;
    startResting(detector);
    ASSERT_TRUE(until([&] { return detector.NoticesStored() == 1; }, 60000));
    ASSERT_TRUE(until([&] { return detector.atRest() && !fileColumn("song.mp3", "New").isNull(); }));
    const qsizetype before = updates();

    static_cast<SemaphoreHost&>(detector).SendFolderIndex(1);
    runFor(500);
    EXPECT_EQ(updates(), before) << "the folder's index went before its channel";

    gateway.forgetRules();
    now += 1h;
    detector.OutboxChanged();
    ASSERT_TRUE(until([&] { return updates() >= before + 2; }, 10000));
    const QList<test::RecordedRequest> sent = gateway.requestsFor(kIndexUpdate).mid(before);
    EXPECT_EQ(documentOf(sent[0]), "<REFUSED/>");
    EXPECT_TRUE(documentOf(sent[1]).contains("NAME=\"song.mp3\"")) << documentOf(sent[1]).toStdString();
    EXPECT_TRUE(Outbox(*db).Waiting().empty());
}

namespace {

// How the service fails to give a session (it refuses every opening, or opens each and forgets it at once,
// as a service whose nodes share no sessions), what waits for the service meanwhile, and whether the tray
// program restarts the detector meanwhile, as it does at each of its ticks while the service cannot be
// reached.
struct FailedOpenings {
    const char* name;
    bool forgets;
    bool change;
    bool kept;
    bool restarts;
};

void PrintTo(const FailedOpenings& c, std::ostream* out) {
    *out << c.name;
}

class DetectorFailedOpenings : public DetectorOutboxTest,
                               public ::testing::WithParamInterface<FailedOpenings> {};

} // namespace

// The service restarts and then, for three minutes, answers every session opening with an error ("Service
// starting"), or opens each and answers every request in it "Invalid session"; stepped a second at a time
// while the detector tries again as often as it may. Its openings come at growing pauses, a few a minute,
// where a failing content index hears a burst of up to 100 tries a send: no try of a send nor any restart
// asks sooner. The failed opening is no answer about the kept channel: no notice, no rest. Once the service
// mends the change and the kept channel arrive once each, in the session it keeps.
TEST_P(DetectorFailedOpenings, OpeningsComeAtGrowingPausesAndWhatWaitedArrivesOnce) {
    const FailedOpenings& c = GetParam();
    Detector detector;
    startResting(detector);
    ASSERT_TRUE(until([&] { return detector.atRest(); }));
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int dead = gateway.openSessions().first();
    if (c.forgets)
        gateway.forgetEverySession();
    else
        gateway.restartRefusingOpenings();
    const auto openings = [&] { return gateway.requestsFor(100).size(); };
    const qsizetype failingFrom = openings();
    tryOften(detector);
    if (c.change)
        TestEnvironment::writeFile(media + "/waiting.mp3", "a song");
    if (c.kept) {
        keep("<KEPT/>");
        detector.OutboxChanged();
    }

    ExpectTheDetectorsPace(secondsOfTries(detector, c.restarts));
    EXPECT_GE(openings() - failingFrom, 5) << "the detector goes on asking";
    EXPECT_EQ(detector.NoticesStored(), 0);
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 0);

    gateway.forgetRules();
    gateway.keepSessions();
    now += 1min;
    if (c.kept)
        detector.OutboxChanged();
    ASSERT_TRUE(until(
        [&] {
            return Outbox(*db).Waiting().empty() &&
                   (!c.change || fileColumn("waiting.mp3", "New").toInt() == 0);
        },
        10000));
    runFor(500);
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int keptSession = gateway.openSessions().first();
    QList<int> keptIn;
    QList<int> changeIn;
    for (const test::RecordedRequest& request : gateway.requestsFor(kIndexUpdate)) {
        const int session = test::sessionsNamed({request}).first();
        if (documentOf(request) == "<KEPT/>")
            keptIn << session;
        else if (documentOf(request).contains("NAME=\"waiting.mp3\""))
            changeIn << session;
    }
    // What went in a session the service forgot was answered as unknown: sent at most once in the one it
    // forgot by its restart and, while it forgot every session, in each one as it came; and once after.
    for (QList<int>* sent : {&keptIn, &changeIn}) {
        if (c.forgets)
            sent->removeIf([&](int session) { return session != keptSession; });
        else
            sent->removeOne(dead);
    }
    EXPECT_EQ(keptIn, c.kept ? QList<int>({keptSession}) : QList<int>());
    EXPECT_EQ(changeIn, c.change ? QList<int>({keptSession}) : QList<int>());
    EXPECT_FALSE(test::sessionsNamed(gateway.requests()).contains(0));
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , DetectorFailedOpenings,
    ::testing::Values(FailedOpenings{"Change", false, true, false, false},
                      FailedOpenings{"KeptChannel", false, false, true, false},
                      FailedOpenings{"Both", false, true, true, false},
                      FailedOpenings{"BothRestartedEachSecond", false, true, true, true},
                      FailedOpenings{"ForgottenChange", true, true, false, false},
                      FailedOpenings{"ForgottenKeptChannel", true, false, true, false},
                      FailedOpenings{"ForgottenBothRestartedEachSecond", true, true, true, true}),
    [](const ::testing::TestParamInfo<FailedOpenings>& info) { return std::string(info.param.name); });

namespace {

// A service that opens sessions but keeps none for long.
struct ShortSessions {
    const char* name;
    std::function<void(TestGateway&)> misbehave;
};

void PrintTo(const ShortSessions& c, std::ostream* out) {
    *out << c.name;
}

class DetectorShortSessions : public DetectorOutboxTest,
                              public ::testing::WithParamInterface<ShortSessions> {};

} // namespace

// The service restarts and then, for three minutes, keeps each session it opens for one request, for every
// other request (its balancer hands them to two nodes, one of which knows the session), or for five seconds,
// while a change and a kept channel wait and the tray program starts the detector again each second. A
// session that did not last is a failed opening, however many requests got through in it: the openings come
// at growing pauses, a few a minute. The change and the channel are each taken once, while the service still
// answered some requests or once it mends.
TEST_P(DetectorShortSessions, OpeningsComeAtGrowingPausesAndWhatWaitedIsTakenOnce) {
    Detector detector;
    startResting(detector);
    ASSERT_TRUE(until([&] { return detector.atRest(); }));
    gateway.setClock(steppedClock());
    GetParam().misbehave(gateway);
    gateway.forgetSessions();
    tryOften(detector);
    TestEnvironment::writeFile(media + "/waiting.mp3", "a song");
    keep("<KEPT/>");
    detector.OutboxChanged();

    ExpectTheDetectorsPace(secondsOfTries(detector, true));

    gateway.keepSessions();
    now += 1min;
    detector.OutboxChanged();
    ASSERT_TRUE(
        until([&] { return Outbox(*db).Waiting().empty() && fileColumn("waiting.mp3", "New").toInt() == 0; },
              10000));
    runFor(500);
    int kept = 0;
    int change = 0;
    for (const test::RecordedRequest& request : gateway.takenFor(kIndexUpdate)) {
        kept += documentOf(request) == "<KEPT/>";
        change += documentOf(request).contains("NAME=\"waiting.mp3\"");
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(change, 1);
    EXPECT_FALSE(test::sessionsNamed(gateway.requests()).contains(0));
    EXPECT_EQ(db->scalar("select count(*) from messages").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , DetectorShortSessions,
    ::testing::Values(
        ShortSessions{"OneRequest", [](TestGateway& gateway) { gateway.forgetSessionsAfterRequests(1); }},
        ShortSessions{"TwoNodeBalancer", [](TestGateway& gateway) { gateway.balanceOver(2); }},
        ShortSessions{"FiveSeconds", [](TestGateway& gateway) { gateway.forgetSessionsAfter(5s); }}),
    [](const ::testing::TestParamInfo<ShortSessions>& info) { return std::string(info.param.name); });
