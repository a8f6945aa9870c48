/*
 * Tests RunRemoveChannel against a WizardFixture, which supplies folder, file and channel rows, a
 * test gateway and a marker. A removal deletes the folder's rows, writes a REMFOLDER semaphore,
 * sends request 120 with k set to the key, and unmarks the folder. A removal the service refuses
 * is still done locally and kept in the outbox. A key with no usable folder, or a refused login,
 * changes nothing.
 */
#include "ChannelRemoval.h"

#include "FrmMessage.h"
#include "KeyedLocks.h"
#include "WizardFixture.h"
#include "WizardMain.h"
#include "store/Database.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

TEST(ChannelRemoval, RemovesRowsTellsDetectorAndServiceAndUnmarks) {
    WizardFixture fx;
    const QString folder = fx.Folder("gone");
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 other = fx.AddFolderRow(fx.Folder("kept"));
    fx.Insert("channels", {{"FolderKey", key}, {"Title", "T"}});
    fx.AddFileRow(key, folder + "/a.mp3");
    // A second folder's file must survive, so only the removed key's rows go.
    fx.AddFileRow(other, fx.Folder("kept") + "/b.mp3");

    RunRemoveChannel(fx.program(), key);

    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~REMFOLDER#%1.BRV").arg(key)});
    EXPECT_EQ(fx.Count("select count(*) from folders where [key]=?", {key}), 0);
    EXPECT_EQ(fx.Count("select count(*) from channels"), 0);
    EXPECT_EQ(fx.Count("select count(*) from files"), 1);
    // Exactly one request 120, carrying the removed key as "k".
    const auto deletes = fx.gateway.requestsFor(120);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first().queryValue("k"), QByteArray::number(key));
    EXPECT_EQ(fx.marker.Unmarked, QStringList{folder});
    // Any wait message shown during the removal is hidden or gone afterwards.
    EXPECT_TRUE(!CurrentWaitMessage() || !CurrentWaitMessage()->isVisible());
}

// The service refuses the removal for the whole of its time: the channel is gone here all the same, and its
// removal waits for the detector, which delivers it once the service answers.
TEST(ChannelRemoval, ARemovalTheServiceRefusedWaitsToBeDelivered) {
    WizardFixture fx;
    const qint32 key = fx.AddFolderRow(fx.Folder("gone"));
    fx.AddFileRow(key, fx.Folder("gone") + "/a.mp3", {{"New", 1}});
    // The service answers 503 to every attempt.
    fx.gateway.on(120, test::GatewayReply::httpError(503), test::TestGateway::Always);

    RunRemoveChannel(fx.program(), key);

    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
    // The pending removal is an outbox row of kind 2 for the folder's key.
    const qint64 kept =
        fx.db().scalar("select [key] from outbox where [folderkey]=? and [kind]=2", {key}).toLongLong();
    ASSERT_NE(kept, 0);
    // Taking the row's lock here proves the wizard released it, so the detector can deliver the
    // row.
    EXPECT_TRUE(KeyedLocks(OutboxLockPath(fx.db().path()), kDatabaseFilePermissions).tryLock(kept) ==
                KeyedLocks::Result::Taken)
        << "let go to the detector";
    // At most three attempts are made before giving up.
    EXPECT_LE(fx.gateway.requestsFor(120).size(), 3);
    EXPECT_TRUE(fx.Titles().contains(kRemovalNotSentTitle));
}

TEST(ChannelRemoval, KeyWithoutAFolderChangesNothing) {
    WizardFixture fx;
    // A row whose folder is blank counts as no folder, like the absent key 999.
    const qint32 blank = fx.AddFolderRow("  ");
    for (const qint32 key : {blank, 999}) {
        RunRemoveChannel(fx.program(), key);
        EXPECT_TRUE(fx.Semaphores().isEmpty());
        EXPECT_TRUE(fx.gateway.requestsFor(120).isEmpty());
        EXPECT_TRUE(fx.marker.Unmarked.isEmpty());
    }
    // The blank row itself stays.
    EXPECT_EQ(fx.Count("select count(*) from folders"), 1);
}

TEST(ChannelRemoval, NoSessionRemovesNothing) {
    WizardFixture fx;
    const qint32 key = fx.AddFolderRow(fx.Folder("stays"));
    // The login check answers with errors every time, which shows the "No Connection" title.
    fx.gateway.onPage("/brv/svcchecklogin.asp", test::GatewayReply::errors({"Refused"}),
                      test::TestGateway::Always);
    RunRemoveChannel(fx.program(), key);
    EXPECT_EQ(fx.Count("select count(*) from folders"), 1);
    EXPECT_TRUE(fx.Semaphores().isEmpty());
    EXPECT_TRUE(fx.Titles().contains("No Connection"));
}
