#include "ChannelSend.h"

#include "ChangeIndex.h"
#include "ChanwizFixture.h"
#include "IndexFixture.h"
#include "RetryPause.h"
#include "WizardHooks.h"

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

TEST_F(ChannelSendTest, AFailingSendPausesBetweenTriesUntilTheDeadline) {
    gateway.on(112, GatewayReply::errors({"Busy"}), TestGateway::Always);
    ChannelSend send(*context, *connect, 75);
    send.setDeadline(3500ms);
    std::chrono::milliseconds now{0};
    QList<std::chrono::milliseconds> pauses;
    int reads = 0;
    // Time moves only in the pauses; a send that never pauses runs out of it after a while all the same.
    send.setClock([&] { return ++reads > 50 ? 1h : now; },
                  [&](std::chrono::milliseconds pause) {
                      pauses << pause;
                      now += pause;
                  });
    EXPECT_FALSE(send.SendChannelInfo(folder, folderPath(folder), {}));
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{1s, 1s, 1s}));
    // Each try is the session's own hundred.
    EXPECT_EQ(gateway.requestsFor(112).size(), 3 * 100);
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
    ASSERT_TRUE(gateway.applyScript("forget sessions"));
    ChannelSend send(*context, *connect, 75);
    stepTime(send, 10s);
    EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), {}));
    const QList<RecordedRequest> updates = gateway.requestsFor(112);
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.first().queryValue("sess"), QByteArray::number(forgotten));
    EXPECT_NE(connect->SessionKey, forgotten);
    EXPECT_TRUE(gateway.isSessionOpen(connect->SessionKey));
    EXPECT_EQ(updates.last().queryValue("sess"), QByteArray::number(connect->SessionKey));
    EXPECT_EQ(now, 0ms) << "sent again at once";
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(value("select [wizardchange] from files where [key]=?", {file}).toInt(), 0);
}

// The service is stopped through the whole send: the channel is kept for the detector, whose index of pending
// changes then describes every file of it, and the user is told.
TEST_F(ChannelSendTest, AChannelTheServiceNeverTookIsLeftToTheDetector) {
    const qint32 fresh = addFile(folder, "fresh.mp3");
    context->Conn->exec("update files set [new]=1 where [key]=?", {fresh});
    const qint32 kept = addFile(folder, "kept.mp3");
    const QString invitations = QStringLiteral("a@x.test|S;b@x.test|");
    context->Conn->exec("insert into channels ([folderkey], [title], [invitationlist]) values (?, 'Trip', ?)",
                        {folder, invitations});
    gateway.goAway();
    ChannelSend send(*context, *connect, 75);
    stepTime(send, 3s);
    EXPECT_FALSE(send.SendChannelInfo(folder, folderPath(folder), {}));
    EXPECT_GE(now, 2s);

    const auto& shown = env.prompter().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "CHANNEL NOT SENT YET");
    EXPECT_EQ(shown[0].text, ChannelSend::NotSentMessage);
    EXPECT_FALSE(QDir(context->SemaphorePath).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(value("select [invitationlist] from channels where [folderkey]=?", {folder}).toString(),
              invitations);
    const QString flags = "select ifnull([new],0), ifnull([changed],0), ifnull([wizardchange],0) from files "
                          "where [key]=?";
    const auto flagsOf = [&](qint32 key) {
        QSqlQuery row = context->Conn->query(flags, {key});
        return row.next() ? QList<int>{row.value(0).toInt(), row.value(1).toInt(), row.value(2).toInt()}
                          : QList<int>{};
    };
    EXPECT_EQ(flagsOf(fresh), (QList<int>{1, 0, 0}));
    EXPECT_EQ(flagsOf(kept), (QList<int>{0, 1, 0}));

    const IndexBuildSettings settings{*context->Conn, context->WorkFolder.IconPath(), miscPath(), false, 75};
    const IndexBuild pending = BuildChangeIndex(settings, ChangeIndexMode::PendingChanges, 0);
    EXPECT_TRUE(pending.Xml.contains("<FILE ACTION=\"CREATE\" NAME=\"fresh.mp3\""))
        << pending.Xml.toStdString();
    EXPECT_TRUE(pending.Xml.contains("<FILE ACTION=\"MODIFY\" NAME=\"kept.mp3\""))
        << pending.Xml.toStdString();
    EXPECT_TRUE(pending.Xml.contains("INVITELIST=\"a@x.test|S;b@x.test|\"")) << pending.Xml.toStdString();
}

} // namespace
} // namespace brv::test
