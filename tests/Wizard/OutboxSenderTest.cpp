// The wizard's sender of what it kept for the service, beside a service that opens sessions and forgets each.
#include "OutboxSender.h"

#include "OpeningsPerMinute.h"
#include "WizardFixture.h"
#include "cConnect.h"

#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;
using namespace std::chrono_literals;

namespace {

// A wizard's session with the service, its sender's pauses and its openings all on one stepped clock; the
// time of each opening the service heard.
class WizardSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folderKey = fx.AddFolderRow(fx.Folder("trip"));
        ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
        connect().openingPace().setClock([this] { return now; });
        QObject::connect(&fx.gateway, &TestGateway::requestRecorded, &fx.gateway,
                         [this](const RecordedRequest& request) {
                             if (request.command() == 100)
                                 openedAt << now;
                         });
    }

    cConnect& connect() { return *fx.program().Connect(); }
    std::unique_ptr<OutboxSender> sender(std::chrono::milliseconds limit) {
        auto made = std::make_unique<OutboxSender>(connect(), fx.db(), limit);
        made->setClock([this, started = now] { return now - started; },
                       [this](std::chrono::milliseconds pause) { now += pause; });
        return made;
    }
    // The openings in each minute from the time given on.
    QList<qsizetype> openingsPerMinute(std::chrono::milliseconds from, int minutes) const {
        QList<qsizetype> counts(minutes, 0);
        for (const std::chrono::milliseconds at : openedAt) {
            const auto minute = std::chrono::duration_cast<std::chrono::minutes>(at - from).count();
            if (at >= from && minute < minutes)
                ++counts[minute];
        }
        return counts;
    }

    WizardFixture fx;
    qint32 folderKey = 0;
    std::chrono::milliseconds now{0};
    QList<std::chrono::milliseconds> openedAt;
};

} // namespace

// The service's nodes share no sessions: each opening answers a fresh key, each request in it "Invalid
// session". The channel the wizard keeps and tries for three minutes brings a few openings a minute, as a
// service that refuses them would hear; what the service mends to, it takes once, in the session it keeps.
TEST_F(WizardSenderTest, AServiceThatForgetsEverySessionHearsAFewOpeningsAMinute) {
    fx.gateway.forgetEverySession();
    const std::chrono::milliseconds from = now;
    IndexBuild build;
    build.Xml = QStringLiteral("<CHANNEL/>");
    EXPECT_FALSE(sender(3min)->SendDocument(folderKey, build));
    ExpectAFewOpeningsAMinute(openingsPerMinute(from, 3));
    EXPECT_GE(openedAt.size(), 5) << "the wizard goes on asking";
    ASSERT_EQ(fx.Count("select count(*) from outbox"), 1);
    const qint64 kept = fx.db().scalar("select [key] from outbox").toLongLong();

    fx.gateway.keepSessions();
    now += 1min;
    EXPECT_TRUE(sender(1min)->DeliverKept(folderKey, kept));
    EXPECT_EQ(fx.Count("select count(*) from outbox"), 0);
    ASSERT_EQ(fx.gateway.openSessions().size(), 1);
    const int keptSession = fx.gateway.openSessions().first();
    QList<int> sentIn;
    for (const RecordedRequest& request : fx.gateway.requestsFor(112)) {
        EXPECT_EQ(postedDocument(request), "<CHANNEL/>");
        sentIn << sessionsNamed({request}).first();
    }
    EXPECT_EQ(sentIn.count(keptSession), 1);
    for (const int session : sentIn)
        EXPECT_GT(session, 0);
}

// The service restarted and keeps each session it opens for one request, for every other request (its
// balancer hands them to two nodes, one of which knows the session), or for five seconds. The channel goes in
// the first session that takes it, once, after the pause of the session that did not last: a couple of
// openings, never one a try.
TEST_F(WizardSenderTest, AServiceWhoseSessionsDoNotLastTakesTheChannelOnce) {
    const struct {
        const char* service;
        std::function<void(TestGateway&)> misbehave;
    } services[] = {
        {"keeps each for one request", [](TestGateway& gateway) { gateway.forgetSessionsAfterRequests(1); }},
        {"two-node balancer", [](TestGateway& gateway) { gateway.balanceOver(2); }},
        {"keeps each for 5 s", [](TestGateway& gateway) { gateway.forgetSessionsAfter(5s); }},
    };
    fx.gateway.setClock([this] { return now; });
    for (const auto& service : services) {
        SCOPED_TRACE(service.service);
        service.misbehave(fx.gateway);
        fx.gateway.forgetSessions();
        const qsizetype openings = openedAt.size();
        const qsizetype taken = fx.gateway.takenFor(112).size();
        IndexBuild build;
        build.Xml = QStringLiteral("<CHANNEL/>");
        EXPECT_TRUE(sender(3min)->SendDocument(folderKey, build));
        EXPECT_EQ(fx.Count("select count(*) from outbox"), 0);
        const QList<RecordedRequest> channels = fx.gateway.takenFor(112).mid(taken);
        ASSERT_EQ(channels.size(), 1);
        EXPECT_EQ(postedDocument(channels.first()), "<CHANNEL/>");
        EXPECT_LE(openedAt.size() - openings, 2);
        fx.gateway.keepSessions();
        now += 1min;
    }
}
