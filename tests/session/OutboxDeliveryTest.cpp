#include "OutboxDelivery.h"

#include "Outbox.h"
#include "cConnectFixture.h"

namespace brv::test {
namespace {

using namespace std::chrono_literals;

class OutboxDeliveryTest : public cConnectTest {
protected:
    void SetUp() override {
        cConnectTest::SetUp();
        connect = wrapper(cConnect::Style::Detector());
        connect->InitSession();
        ASSERT_NE(connect->SessionKey, 0);
    }
    qint32 folder(const QString& path) {
        QSqlQuery insert = db->query("insert into folders ([folder]) values (?)", {path});
        return insert.lastInsertId().toInt();
    }
    qint64 keep(qint32 folderKey, const QString& document) {
        QString error;
        const qint64 key = Outbox(*db).KeepDocument(folderKey, document, {}, 1min, error);
        EXPECT_NE(key, 0) << error.toStdString();
        // Let go, as the wizard does when it gives up.
        Outbox(*db).Release(key);
        return key;
    }
    QStringList sent() const {
        QStringList documents;
        for (const RecordedRequest& request : gateway.requestsFor(112))
            documents << postedDocument(request);
        return documents;
    }
    QList<qint64> waiting() {
        QList<qint64> keys;
        for (const OutboxItem& item : Outbox(*db).Waiting())
            keys << item.Key;
        return keys;
    }
    OutboxDelivery::Round deliver() {
        return OutboxDelivery(*connect, *db, OutboxDelivery::Tries::One, 1min).Deliver();
    }

    std::unique_ptr<cConnect> connect;
};

// The service refuses one channel's document with an answer of its own: that channel's later document waits
// behind it, the other channel's goes.
TEST_F(OutboxDeliveryTest, ARefusedEntryHoldsBackOnlyTheLaterEntriesOfItsFolder) {
    const qint32 a = folder("/media/a");
    const qint32 b = folder("/media/b");
    const qint64 a1 = keep(a, "<A1/>");
    keep(b, "<B1/>");
    const qint64 a2 = keep(a, "<A2/>");
    gateway.on(112, GatewayReply::errors({"Not now"}), 1);

    const OutboxDelivery::Round round = deliver();
    EXPECT_TRUE(round.Refused);
    EXPECT_FALSE(round.NoAnswer);
    EXPECT_EQ(round.Delivered, 1);
    EXPECT_EQ(sent(), (QStringList{"<A1/>", "<B1/>"}));
    EXPECT_EQ(waiting(), (QList<qint64>{a1, a2}));

    // Later, the service takes them in their order.
    EXPECT_EQ(deliver().Delivered, 2);
    EXPECT_EQ(sent(), (QStringList{"<A1/>", "<B1/>", "<A1/>", "<A2/>"}));
    EXPECT_TRUE(waiting().isEmpty());
}

TEST_F(OutboxDeliveryTest, AServiceThatDoesNotAnswerEndsTheRound) {
    const qint32 a = folder("/media/a");
    const qint32 b = folder("/media/b");
    const qint64 a1 = keep(a, "<A1/>");
    const qint64 b1 = keep(b, "<B1/>");
    connect->GatewayURL = refusedUrl();
    const OutboxDelivery::Round round = deliver();
    EXPECT_TRUE(round.NoAnswer);
    EXPECT_EQ(round.Delivered, 0);
    EXPECT_EQ(waiting(), (QList<qint64>{a1, b1}));
    EXPECT_TRUE(Outbox(*db).Take(a1, 1min).has_value()) << "let go for the next round";
}

// A channel removed since its document was kept is not brought back on the service.
TEST_F(OutboxDeliveryTest, ADocumentOfAFolderThatIsGoneIsDroppedUnsent) {
    keep(folder("/media/gone"), "<GONE/>");
    db->exec("delete from folders");
    const OutboxDelivery::Round round = deliver();
    EXPECT_EQ(round.Delivered, 0);
    EXPECT_FALSE(round.Refused || round.NoAnswer);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(waiting().isEmpty());
}

} // namespace
} // namespace brv::test
