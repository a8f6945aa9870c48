#include "ChannelSend.h"

#include "Backoff.h"
#include "ChangeIndex.h"
#include "ChanwizFixture.h"
#include "IndexFixture.h"
#include "KeyedLocks.h"
#include "RetryPause.h"
#include "WizardHooks.h"
#include "store/Database.h"
#include "store/Outbox.h"

#include <QDir>
#include <QImage>

namespace brv::test {
namespace {

using namespace std::chrono_literals;

// Notes what the send showed, and whether the detector had been told by the time the window closed.
class RecordingWait : public WaitMessage {
public:
    explicit RecordingWait(QString semaphores) : m_semaphores(std::move(semaphores)) {}
    void Show(const QString& text) override {
        Texts << text;
        m_up = true;
    }
    void Close() override {
        m_up = false;
        DetectorToldBeforeClose = !QDir(m_semaphores).entryList(QDir::Files).isEmpty();
    }
    bool Shown() const override { return m_up; }

    QStringList Texts;
    bool DetectorToldBeforeClose = false;

private:
    QString m_semaphores;
    bool m_up = false;
};

class ChannelSendTest : public ChanwizFixture {
protected:
    void SetUp() override {
        ChanwizFixture::SetUp();
        folder = addFolder("trip");
        // The wizard's openings are paced on the send's time too.
        connect->openingPace().setClock([this] { return now; });
    }
    void TearDown() override { WaitMessage::setCurrent(nullptr); }

    // The send's time moves only in its pauses between tries, and the tries within one go without a pause.
    void stepTime(ChannelSend& send, std::chrono::milliseconds deadline) {
        send.setDeadline(deadline);
        send.setClock([this] { return now; }, [this](std::chrono::milliseconds pause) { now += pause; });
    }

    qint32 folder = 0;
    std::chrono::milliseconds now{0};
    const RetryPause::Override quickTries{[](std::chrono::milliseconds) {}};
};

TEST_F(ChannelSendTest, TheThumbnailsHaveTheSizeOfTheSetting) {
    const qint32 key = addFile(folder, "wide.jpg", {}, false, Picture(400, 300, "JPG"));
    context->Conn->exec("update files set [new]=1 where [key]=?", {key});
    ChannelSend send(*context, *connect, 120);
    ASSERT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {}));
    const QList<RecordedRequest> updates = gateway.requestsFor(112);
    ASSERT_EQ(updates.size(), 1);
    const QImage thumbnail =
        QImage::fromData(Content(FileNamed(postedDocument(updates.first()), "wide.jpg")), "JPG");
    EXPECT_EQ(thumbnail.size(), QSize(120, 120));
}

// A service that refuses every try for the whole five minutes hears a few tries at growing, scattered
// intervals, and one new session after its first refusal; not a flood.
TEST_F(ChannelSendTest, AFailingServiceIsAskedAtGrowingIntervalsUntilTheDeadline) {
    gateway.on(112, GatewayReply::httpError(500), TestGateway::Always);
    const qint32 sessionsBefore = gateway.requestsFor(100).size();
    ChannelSend send(*context, *connect, 75);
    QList<std::chrono::milliseconds> pauses;
    send.setDeadline(ChannelSend::SendDeadline);
    send.setClock([this] { return now; },
                  [&](std::chrono::milliseconds pause) {
                      pauses << pause;
                      now += pause;
                  });
    EXPECT_FALSE(send.SendChannelInfo(folder, folderPath(folder), {}));

    const qsizetype tries = gateway.requestsFor(112).size();
    EXPECT_GE(tries, 8);
    EXPECT_LE(tries, 30);
    EXPECT_EQ(gateway.requestsFor(100).size() - sessionsBefore, 1)
        << "one new session, after the first refusal";
    ASSERT_GE(pauses.size(), 6);
    for (qsizetype i = 0; i < pauses.size() - 1; ++i) {
        const auto full = std::min(Backoff::First * (1 << std::min<qsizetype>(i, 16)), Backoff::Longest);
        EXPECT_GE(pauses[i], full / 2) << i;
        EXPECT_LE(pauses[i], full) << i;
    }
    EXPECT_GE(*std::max_element(pauses.cbegin(), pauses.cend()), 16s);
    EXPECT_GE(now, ChannelSend::SendDeadline - 1s);
    // The folder is handed to the detector all the same.
    EXPECT_FALSE(QDir(context->SemaphorePath).entryList(QDir::Files).isEmpty());
}

TEST_F(ChannelSendTest, TheWaitWindowStaysUpUntilTheFolderIsHandedOver) {
    RecordingWait wait(context->SemaphorePath);
    WaitMessage::setCurrent(&wait);
    ChannelSend send(*context, *connect, 75);
    EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {}));
    EXPECT_EQ(wait.Texts, QStringList{"Sending Channel information to Brisvane... Please wait."});
    EXPECT_FALSE(wait.Shown());
    EXPECT_TRUE(wait.DetectorToldBeforeClose);
}

TEST_F(ChannelSendTest, AChannelReachesAServiceThatForgotItsSessionOnANewOne) {
    const qint32 file = addFile(folder, "a.mp3");
    const qint32 forgotten = connect->SessionKey;
    // The user went through the pages meanwhile: the service restarted long after the opening.
    now = 1min;
    ASSERT_TRUE(gateway.applyScript("forget sessions"));
    ChannelSend send(*context, *connect, 75);
    stepTime(send, now + 10s);
    EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {}));
    const QList<RecordedRequest> updates = gateway.requestsFor(112);
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.first().queryValue("sess"), QByteArray::number(forgotten));
    EXPECT_NE(connect->SessionKey, forgotten);
    EXPECT_TRUE(gateway.isSessionOpen(connect->SessionKey));
    EXPECT_EQ(updates.last().queryValue("sess"), QByteArray::number(connect->SessionKey));
    EXPECT_EQ(now, 1min) << "sent again at once";
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(value("select [wizardchange] from files where [key]=?", {file}).toInt(), 0);
}

// The service forgot the session before the wizard used it, as one that forgets every session does: the new
// session waits for the pace of a failed opening, and the channel still goes in it.
TEST_F(ChannelSendTest, ASessionForgottenBeforeItsFirstUseIsReplacedAtThePace) {
    const qint32 forgotten = connect->SessionKey;
    const qsizetype sessions = gateway.requestsFor(100).size();
    ASSERT_TRUE(gateway.applyScript("forget sessions"));
    ChannelSend send(*context, *connect, 75);
    stepTime(send, 30s);
    EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {}));
    EXPECT_EQ(gateway.requestsFor(100).size() - sessions, 1);
    EXPECT_NE(connect->SessionKey, forgotten);
    EXPECT_GE(now, Backoff::First / 2) << "not at once";
    EXPECT_EQ(gateway.requestsFor(112).last().queryValue("sess"), QByteArray::number(connect->SessionKey));
}

// However the service words its refusal, the first one brings a new session and the document goes again at
// once on it, not after the pauses between tries.
TEST_F(ChannelSendTest, TheFirstRefusalBringsANewSessionAndAnImmediateTry) {
    const struct {
        const char* refusal;
        GatewayReply reply;
    } cases[] = {
        {"an error of its own wording", GatewayReply::errors({"Session expired, please log in again"})},
        {"an HTTP status", GatewayReply::httpError(401)},
    };
    for (const auto& c : cases) {
        const qsizetype sessions = gateway.requestsFor(100).size();
        const qsizetype updates = gateway.requestsFor(112).size();
        const qint32 forgotten = connect->SessionKey;
        gateway.on(112, c.reply, 1);
        ChannelSend send(*context, *connect, 75);
        now += 1min;
        const auto start = now;
        stepTime(send, now + 300s);
        EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {})) << c.refusal;
        EXPECT_EQ(now, start) << c.refusal;
        EXPECT_EQ(gateway.requestsFor(100).size() - sessions, 1) << c.refusal;
        const QList<RecordedRequest> sent = gateway.requestsFor(112).mid(updates);
        ASSERT_EQ(sent.size(), 2) << c.refusal;
        EXPECT_EQ(sent[0].queryValue("sess"), QByteArray::number(forgotten)) << c.refusal;
        EXPECT_EQ(sent[1].queryValue("sess"), QByteArray::number(connect->SessionKey)) << c.refusal;
        EXPECT_NE(connect->SessionKey, forgotten) << c.refusal;
    }
}

// The service is stopped through the whole send: the channel's document is kept as it was built, for the
// detector to deliver; its rows and invitations stay as they were, out of the detector's own index meanwhile,
// and the user is told.
TEST_F(ChannelSendTest, AChannelTheServiceNeverTookIsKeptForTheDetector) {
    const qint32 fresh = addFile(folder, "fresh.mp3");
    context->Conn->exec("update files set [new]=1, [wizardchange]=1 where [key]=?", {fresh});
    const qint32 kept = addFile(folder, "kept.mp3");
    const QString invitations = QStringLiteral("a@x.test|S;b@x.test|");
    context->Conn->exec("insert into channels ([folderkey], [title], [invitationlist]) values (?, 'Trip', ?)",
                        {folder, invitations});
    gateway.goAway();
    ChannelSend send(*context, *connect, 75);
    stepTime(send, 30s);
    EXPECT_FALSE(send.SendChannelInfo(folder, folderPath(folder), {}));
    EXPECT_GE(now, 29s);

    const auto& shown = env.prompter().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "CHANNEL NOT SENT YET");
    EXPECT_EQ(shown[0].text, ChannelSend::NotSentMessage);
    EXPECT_FALSE(QDir(context->SemaphorePath).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(value("select [invitationlist] from channels where [folderkey]=?", {folder}).toString(),
              invitations);
    QSqlQuery entry = context->Conn->query("select [folderkey], [kind], [key], [document] from outbox");
    ASSERT_TRUE(entry.next());
    EXPECT_EQ(entry.value(0).toInt(), folder);
    EXPECT_EQ(entry.value(1).toInt(), int(OutboxKind::ContentIndex));
    EXPECT_FALSE(Outbox(*context->Conn).HeldElsewhere(entry.value(2).toLongLong()));
    EXPECT_TRUE(KeyedLocks(OutboxLockPath(context->Conn->path()), kDatabaseFilePermissions)
                    .tryLock(entry.value(2).toLongLong()) == KeyedLocks::Result::Taken)
        << "let go to the detector";
    const QString document = entry.value(3).toString();
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"fresh.mp3\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("INVITELIST=\"a@x.test|S;b@x.test|\"")) << document.toStdString();
    EXPECT_FALSE(entry.next());

    const QString flags = "select ifnull([new],0), ifnull([changed],0), ifnull([wizardchange],0) from files "
                          "where [key]=?";
    const auto flagsOf = [&](qint32 key) {
        QSqlQuery row = context->Conn->query(flags, {key});
        return row.next() ? QList<int>{row.value(0).toInt(), row.value(1).toInt(), row.value(2).toInt()}
                          : QList<int>{};
    };
    EXPECT_EQ(flagsOf(fresh), (QList<int>{1, 0, 0}));
    EXPECT_EQ(flagsOf(kept), (QList<int>{0, 0, 0})) << "no file is made out to be changed";

    const IndexBuildSettings settings{*context->Conn, context->WorkFolder.IconPath(), miscPath(), false, 75};
    EXPECT_TRUE(BuildChangeIndex(settings, ChangeIndexMode::PendingChanges, 0).Xml.isEmpty())
        << "the detector leaves the channel to its kept document";
}

} // namespace
} // namespace brv::test
