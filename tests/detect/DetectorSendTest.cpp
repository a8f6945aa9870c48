// When the detector sends what waits, and what a document carries when other programs change the rows while
// it waits for the service.
#include "DetectorFixture.h"
#include "store/ContentIndexCommit.h"
#include "store/Outbox.h"
#include "store/WizardHolds.h"

#include <QSqlQuery>
#include <algorithm>
#include <optional>

using namespace brv;
using namespace std::chrono_literals;
using test::documentOf;
using test::GatewayReply;
using test::kIndexUpdate;
using test::TestEnvironment;
using test::TestGateway;

namespace {

class DetectorSendTest : public test::DetectorFixture {
protected:
    // The documents the gateway received from that place in its record on.
    QStringList documentsFrom(qsizetype from) const {
        QStringList documents;
        const QList<test::RecordedRequest> sent = gateway.requestsFor(kIndexUpdate);
        for (qsizetype i = from; i < sent.size(); ++i)
            documents << documentOf(sent[i]);
        return documents;
    }
    qsizetype updates() const { return gateway.requestsFor(kIndexUpdate).size(); }
    static qsizetype naming(const QStringList& documents, const QString& name) {
        return std::count_if(documents.cbegin(), documents.cend(), [&](const QString& document) {
            return document.contains(QStringLiteral("NAME=\"%1\"").arg(name));
        });
    }
    // Lets the detector run for that long, whatever happens.
    static void runFor(int ms) { QTest::qWait(ms); }
    // The song of the media folder, sent as new, and the detector at rest.
    void startWithSong(Detector& detector) {
        TestEnvironment::writeFile(media + "/song.mp3", "a song");
        start(detector);
        ASSERT_TRUE(until([&] {
            return naming(documentsFrom(0), "song.mp3") == 1 && fileColumn("song.mp3", "New").toInt() == 0 &&
                   detector.atRest();
        }));
    }
};

} // namespace

// Another program writes a recording every 2 s, on a stepped clock, while the user adds a file. The new file
// reaches the service no later than 30 s after the oldest change not sent, while the recording goes on; the
// recording goes as it stood then and again once it rests, and the new file once.
TEST_F(DetectorSendTest, AFileWrittenEveryTwoSecondsHoldsBackNoOtherChange) {
    Detector detector;
    detector.setRestClock(steppedClock());
    start(detector);
    // Longer than a step takes on a busy machine: while the recording goes on, only the bound sends.
    detector.setSendDelay(3000);
    ASSERT_TRUE(until([&] { return detector.atRest(); }));
    QByteArray recording;
    const auto record = [&] {
        recording += "recorded ";
        TestEnvironment::writeFile(media + "/rec.mp3", recording);
        return until([&] { return fileColumn("rec.mp3", "Size").toLongLong() == recording.size(); });
    };
    ASSERT_TRUE(record());
    const std::chrono::milliseconds first = now;
    std::optional<std::chrono::milliseconds> added;
    std::optional<std::chrono::milliseconds> sent;
    for (int step = 0; step < 40 && !sent; ++step) {
        now += 2s;
        ASSERT_TRUE(record());
        if (step == 3) {
            TestEnvironment::writeFile(media + "/x.mp3", "a new song");
            ASSERT_TRUE(until([&] { return fileColumn("x.mp3", "New").toInt() != 0; }));
            added = now;
        }
        // Once the bound is reached the send is due: on a busy machine its request may take longer to reach
        // the gateway than a step takes, so it is given that time before the clock moves on.
        const bool due = now - first >= 30s;
        if (until([&] { return naming(documentsFrom(0), "x.mp3") > 0; }, due ? 5000 : 0))
            sent = now;
    }
    ASSERT_TRUE(sent) << "the new file waited for the recording to rest";
    EXPECT_LE(*sent - first, 32s) << "the bound, and a step to see it";
    EXPECT_LE(*sent - *added, 32s);

    ASSERT_TRUE(record());
    const qsizetype rested = updates();
    ASSERT_TRUE(until([&] {
        const QStringList later = documentsFrom(rested);
        return !later.isEmpty() && later.last().contains(QStringLiteral("SIZE=\"%1\"").arg(recording.size()));
    })) << "the recording once it rests";
    EXPECT_EQ(naming(documentsFrom(0), "x.mp3"), 1);
    EXPECT_EQ(fileColumn("x.mp3", "New").toInt(), 0);
}

// A channel wizard on another session bus (another account of the computer, say) holds the media folder
// while the song changes, and is cancelled: no word of it reaches the detector, which finds the rows given
// back at its own look and sends the change.
TEST_F(DetectorSendTest, RowsAWizardGaveBackWithoutAWordGoOut) {
    Detector detector;
    ASSERT_NO_FATAL_FAILURE(startWithSong(detector));
    QString error;
    WizardHolds holds(*db);
    ASSERT_NE(holds.HoldFolder(1, false, error), 0) << error.toStdString();
    ASSERT_TRUE(db->exec("update files set [wizardchange]=1 where [folderkey]=1"));
    const qsizetype before = updates();
    TestEnvironment::writeFile(media + "/song.mp3", "a song, longer since the user changed it");
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "Changed").toInt() != 0; }));
    runFor(1500);
    ASSERT_EQ(naming(documentsFrom(before), "song.mp3"), 0) << "held by a living wizard";

    ASSERT_TRUE(holds.Undo(1));
    ASSERT_TRUE(until([&] { return fileColumn("song.mp3", "Changed").toInt() == 0; }, 10000));
    const QStringList sent = documentsFrom(before);
    ASSERT_EQ(naming(sent, "song.mp3"), 1);
    EXPECT_TRUE(sent.last().contains("ACTION=\"MODIFY\" NAME=\"song.mp3\"")) << sent.last().toStdString();
}

// The service refuses the change index of a changed song, and the detector keeps trying its document. The
// channel wizard of the folder is finished meanwhile, its channel carrying the same change kept for the
// detector as the service still refuses, and then the service mends. The change reaches the service once: in
// the channel, not again in the detector's document.
TEST_F(DetectorSendTest, AChangeWhoseChannelWasKeptDuringItsTriesIsTakenOnce) {
    Detector detector;
    ASSERT_NO_FATAL_FAILURE(startWithSong(detector));
    gateway.on(kIndexUpdate, GatewayReply::httpError(500), TestGateway::Always);
    std::optional<qsizetype> mended;
    int pauses = 0;
    // The third pause between the tries of the detector's document: the wizard's Finish.
    const RetryPause::Override finishedMeanwhile{[&](std::chrono::milliseconds) {
        if (++pauses != 3)
            return;
        QSqlQuery song = db->query("select [key], [version], [path] from files where [filename]='song.mp3'");
        ASSERT_TRUE(song.next());
        ContentIndexCommit commit;
        commit.AddFile(song.value(0).toInt(), FileFlags{false, true, false, false, false}, song.value(1),
                       song.value(2));
        QString error;
        Outbox outbox(*db);
        const qint64 key = outbox.KeepDocument(
            1, "<CHANNEL><FILE ACTION=\"MODIFY\" NAME=\"song.mp3\" VERSION=\"2\"/></CHANNEL>", commit, error);
        ASSERT_NE(key, 0) << error.toStdString();
        outbox.Release(key);
        detector.OutboxChanged();
        gateway.forgetRules();
        mended = gateway.requestsFor(kIndexUpdate).size();
    }};
    TestEnvironment::writeFile(media + "/song.mp3", "a song, longer since the user changed it");
    ASSERT_TRUE(until(
        [&] {
            return mended && Outbox(*db).Waiting().empty() && fileColumn("song.mp3", "Changed").toInt() == 0;
        },
        10000));
    runFor(500);
    const QStringList after = documentsFrom(*mended);
    ASSERT_EQ(naming(after, "song.mp3"), 1) << after.join('\n').toStdString();
    EXPECT_TRUE(after.first().startsWith("<CHANNEL>"));
    EXPECT_EQ(fileColumn("song.mp3", "Version").toInt(), 2);
}
