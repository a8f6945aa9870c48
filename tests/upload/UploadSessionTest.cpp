#include "Backoff.h"
#include "Transmitter.h"
#include "UploadFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace brv;
using namespace brv::test;
using namespace std::chrono_literals;

namespace {

// A service that keeps its sessions for a short while or not at all, or refuses them for a while; its
// answers may take a while too.
struct Misbehaviour {
    const char* name;
    std::function<void(TestGateway&)> apply;
    std::chrono::milliseconds answerTime{0};
};

void PrintTo(const Misbehaviour& m, std::ostream* out) {
    *out << m.name;
}

// An upload run in this process whose pauses go by on a stepped clock, which the gateway's sessions and
// refusals go by too; each wait of a pause ends 5 % early, as a coarse timer's may, and the gateway answers
// each request answerTime after it came, deciding its answer then. The time of every opening the gateway
// heard is noted.
class SteppedUpload : public ::testing::Test {
protected:
    void SetUp() override {
        fx.gateway.setClock([this] { return now; });
        QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &fx.gateway,
                         [this](const RecordedRequest& request) {
                             if (request.command() == 100)
                                 openings << now;
                             now += answerTime;
                         });
    }

    void run(qint32 uploadKey) {
        fx.runUpload(uploadKey, [this](Transmitter& transmitter) {
            OpeningPace& pace = transmitter.Connect().openingPace();
            pace.setClock([this] { return now; });
            pace.setWait([this](std::chrono::milliseconds time) { now += std::max(1ms, time * 95 / 100); });
        });
    }

    // The most openings the gateway heard within one minute.
    qsizetype mostOpeningsInAMinute() const {
        qsizetype most = 0;
        for (auto first = openings.cbegin(); first != openings.cend(); ++first) {
            const auto end =
                std::find_if(first, openings.cend(), [&](auto at) { return at - *first >= 1min; });
            most = std::max<qsizetype>(most, end - first);
        }
        return most;
    }

    UploadFixture fx;
    std::chrono::milliseconds now{0};
    std::chrono::milliseconds answerTime{0};
    QList<std::chrono::milliseconds> openings;
};

class RidingOut : public SteppedUpload, public ::testing::WithParamInterface<Misbehaviour> {};

// 2.5 MB in 10 blocks, resumed where the service says: every request of the upload waits for a session that
// takes it, at the pace of the openings, and each block goes once.
TEST_P(RidingOut, AnUploadFinishesByteForByteWithEachBlockOnce) {
    GetParam().apply(fx.gateway);
    answerTime = GetParam().answerTime;
    const QByteArray content = noiseBytes(2'500'000);
    const auto upload = fx.addUpload(fx.writeMedia("talk.mp3", content), 1, 1);
    run(upload.uploadKey);

    EXPECT_EQ(fx.gateway.uploads().fileContent(upload.fileKey), content);
    QStringList blocks;
    for (const ReceivedBlock& block : fx.gateway.uploads().blocks(upload.fileKey))
        blocks << block.attributes.value("BLOCK");
    EXPECT_EQ(blocks, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(fx.gateway.takenFor(111).size(), 10);
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(row["error"].toInt(), 0);
    EXPECT_EQ(row["percentcomplete"].toInt(), 100);
    EXPECT_FALSE(fx.loggedCodes().contains(CommErrUpload));
    EXPECT_LE(mostOpeningsInAMinute(), 20) << "openings at stepped times up to " << now.count() << " ms";
}

// The first two sessions it opens are forgotten at once, so a renewed session's first request is refused too;
// the third is kept.
void forgetTwoSessionsAtOnce(TestGateway& gateway) {
    gateway.forgetEverySession();
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&gateway](const RecordedRequest&) {
        if (gateway.requestsFor(100).size() == 3)
            gateway.keepSessions();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Services, RidingOut,
    ::testing::Values(
        Misbehaviour{"keepsEachSessionForOneRequest",
                     [](TestGateway& g) { g.forgetSessionsAfterRequests(1); }},
        Misbehaviour{"balancerOfTwoNodes", [](TestGateway& g) { g.balanceOver(2); }},
        Misbehaviour{"forgetsTwoSessionsAtOnce", forgetTwoSessionsAtOnce},
        Misbehaviour{"refusesOpeningsFor20s", [](TestGateway& g) { g.refuseOpeningsFor(20s); }},
        // The service restarts as the first block comes and again as it goes once more in the
        // new session; each answer takes longer than the pause an opening draws (1-2 s), so the
        // pause has run out when the new session is named invalid.
        Misbehaviour{"twoRestartsWithAnswersSlowerThanThePause",
                     [](TestGateway& g) { g.restartEvery(8s, 2); }, 4500ms},
        // Each request goes to one of two nodes at random, the first in a new session too.
        Misbehaviour{"balancerWithoutAffinityWithSlowAnswers", [](TestGateway& g) { g.balanceAtRandom(2); },
                     5s},
        // Refused up to the bound of the wait for a session: the last opening goes at it.
        Misbehaviour{"refusesOpeningsFor100s", [](TestGateway& g) { g.refuseOpeningsFor(100s); }},
        Misbehaviour{"refusesOpeningsFor110s", [](TestGateway& g) { g.refuseOpeningsFor(110s); }},
        Misbehaviour{"refusesOpeningsFor119s", [](TestGateway& g) { g.refuseOpeningsFor(119s); }}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

// Openings refused for good: the upload asks at the pace for two minutes, the last time at the bound, then
// fails once, as a block the service did not take. No session took its dead mark, so the row is not marked
// complete: the responder tells the service once it takes sessions again. A stop order placed meanwhile ends
// the wait at once.
TEST_F(SteppedUpload, AnUploadWithoutASessionForTwoMinutesFailsOnce) {
    fx.gateway.refuseOpeningsFor(1h);
    const auto upload = fx.addUpload(fx.writeMedia("long.bin", noiseBytes(600000)));
    run(upload.uploadKey);
    EXPECT_TRUE(fx.gateway.uploads().blocks(upload.fileKey).isEmpty());
    QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["complete"].toInt(), 0);
    EXPECT_EQ(row["error"].toInt(), -1);
    EXPECT_EQ(row["errorcode"].toInt(), 23);
    EXPECT_EQ(fx.loggedCodes().count(CommErrUpload), 1);
    EXPECT_TRUE(fx.gateway.requestsFor(122).isEmpty());
    ASSERT_FALSE(openings.isEmpty());
    EXPECT_EQ(openings.last(), cConnect::DefaultSessionTime);
    EXPECT_EQ(now, cConnect::DefaultSessionTime);
    EXPECT_LE(mostOpeningsInAMinute(), 20);

    const auto stopped = fx.addUpload(fx.writeMedia("stopped.bin", noiseBytes(600000)));
    openings.clear();
    now = 0ms;
    DbConnection* db = fx.db.get();
    QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &fx.gateway, [&](const RecordedRequest&) {
        if (openings.size() == 3)
            db->exec("update uploads set errorcode=25 where [key]=?", {stopped.uploadKey});
    });
    run(stopped.uploadKey);
    EXPECT_EQ(openings.size(), 3);
    row = fx.row(stopped.uploadKey);
    EXPECT_EQ(row["error"].toInt(), -1);
    EXPECT_EQ(row["errorcode"].toInt(), 23);
}

// A stop order placed 0.2 s after an opening that drew a long pause ends the upload within a second, rather
// than once the pause is over.
TEST_F(SteppedUpload, AStopOrderInALongPauseEndsTheUploadWithinASecond) {
    fx.gateway.refuseOpeningsFor(1h);
    const auto upload = fx.addUpload(fx.writeMedia("stopped.bin", noiseBytes(600000)));
    std::optional<std::chrono::milliseconds> stoppedAt;
    std::chrono::milliseconds pauseDrawn{0};
    fx.runUpload(upload.uploadKey, [&](Transmitter& transmitter) {
        OpeningPace* pace = &transmitter.Connect().openingPace();
        pace->setClock([this] { return now; });
        pace->setWait([&, pace](std::chrono::milliseconds time) {
            if (!stoppedAt && openings.size() == 5 && now >= openings.last() + 200ms) {
                pauseDrawn = now - openings.last() + pace->wait();
                fx.db->exec("update uploads set errorcode=25 where [key]=?", {upload.uploadKey});
                stoppedAt = now;
            }
            now += std::max(1ms, time * 95 / 100);
        });
    });
    ASSERT_TRUE(stoppedAt);
    EXPECT_GE(pauseDrawn, Backoff::Longest / 2);
    EXPECT_LE(now - *stoppedAt, 1s);
    EXPECT_EQ(openings.size(), 5);
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["error"].toInt(), -1);
    EXPECT_EQ(row["errorcode"].toInt(), 23);
}

} // namespace

namespace {

// A request of the upload that the service answers only after a minute, or never.
struct SlowExchange {
    const char* name;
    std::function<void(TestGateway&)> apply;
    int stopAt; // the command (or 0 for the status page) whose arrival brings the stop order
};

void PrintTo(const SlowExchange& s, std::ostream* out) {
    *out << s.name;
}

class StopInFlight : public ::testing::TestWithParam<SlowExchange> {};

// The stop order comes while the exchange waits for its answer: the exchange is cut short and the upload
// fails within a second (here: long before the answer, given any load), and the service hears the failure
// once.
TEST_P(StopInFlight, AStopOrderEndsTheExchangeUnderWay) {
    UploadFixture fx;
    GetParam().apply(fx.gateway);
    const auto upload = fx.addUpload(fx.writeMedia("slow.bin", noiseBytes(600000)), 1, 1);
    DbConnection* db = fx.db.get();
    QElapsedTimer sinceStop;
    QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &fx.gateway,
                     [&](const RecordedRequest& request) {
                         const bool statusPage = request.path().endsWith("/txgetuploadstatus.asp");
                         if (sinceStop.isValid() || request.command() != GetParam().stopAt ||
                             (request.command() == 0 && !statusPage))
                             return;
                         db->exec("update uploads set errorcode=25 where [key]=?", {upload.uploadKey});
                         sinceStop.start();
                     });
    fx.runUpload(upload.uploadKey);
    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 30000);
    const QVariantMap row = fx.row(upload.uploadKey);
    EXPECT_EQ(row["error"].toInt(), -1);
    EXPECT_EQ(row["errorcode"].toInt(), 23);
    EXPECT_EQ(row["complete"].toInt(), -1);
    EXPECT_EQ(requestMarks(fx.gateway.taken()), QStringList({"122 rk=900"}));
    EXPECT_LE(fx.gateway.requestsFor(111).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, StopInFlight,
    ::testing::Values(
        SlowExchange{"statusPageAnsweredAfterAMinute",
                     [](TestGateway& g) {
                         g.onPage("/brv/txgetuploadstatus.asp", GatewayReply::document({}).after(60000));
                     },
                     0},
        SlowExchange{"blockAnsweredAfterAMinute",
                     [](TestGateway& g) { g.on(111, GatewayReply::protocol().after(60000)); }, 111},
        SlowExchange{"blockNeverAnswered", [](TestGateway& g) { g.on(111, GatewayReply::noReply()); }, 111}),
    [](const ::testing::TestParamInfo<SlowExchange>& info) { return std::string(info.param.name); });

} // namespace
