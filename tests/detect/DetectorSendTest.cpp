// When the detector sends what waits, and what a document carries when other programs change the rows while
// it waits for the service.
#include "DetectorFixture.h"

#include <algorithm>
#include <optional>

using namespace brv;
using namespace std::chrono_literals;
using test::documentOf;
using test::kIndexUpdate;
using test::TestEnvironment;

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
        if (naming(documentsFrom(0), "x.mp3") > 0)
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
