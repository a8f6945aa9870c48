#include "NewMediaAlerts.h"

#include "FakeServers.h"
#include "ProgramControl.h"
#include "ScriptedPrompter.h"
#include "ServerClient.h"
#include "SupervisionTick.h"
#include "TrayFixture.h"

#include <QFile>
#include <QTest>

using namespace brv;
using namespace brv::test;

namespace {

// The tick over stand-in servers, its quiet period over, with the wizard replaced by a program that records
// its arguments.
class NewMediaAlertsTest : public TrayFixture {
protected:
    void SetUp() override {
        TrayFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(r.ok() && d.ok() && b.ok());
        // The alerts read the detector and the bubble through clients and look files up in the
        // test database; the address is the one the message text names.
        alertsOwner =
            std::make_unique<NewMediaAlerts>(dc, bc, *context.Conn, QStringLiteral("www.example.net"));
        tickOwner =
            std::make_unique<SupervisionTick>(rc, dc, bc, alertsOwner.get(), SupervisionTick::Hooks{});
        wizardLog = env.root() + QStringLiteral("/wizard.log");
        // The fake wizard finds its log through this variable, which it inherits when it is
        // started.
        qputenv("BRV_FAKE_WIZARD_LOG", wizardLog.toLocal8Bit());
        // A start counts as successful only when StartProgram gives a positive process id; a
        // missing program fails, and the keys then stay.
        alertsOwner->setWizardStarter(
            [this](const QStringList& args) { return StartProgram(wizardPath, args) > 0; });
        alertsOwner->setClock([this] { return now; });
        // Without this the tick would still be in its startup quiet period and would show no
        // bubble.
        tickOwner->endStartupQuiet();
    }

    void addFile(int key, const QString& name) {
        // Both the file on disk and its row are needed: a key without a row is pruned, and a
        // removed file makes Modify report that there is no media.
        const QString path = env.root() + QLatin1Char('/') + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(context.Conn->exec(
            QStringLiteral("insert into files ([key], [Filename], [Path]) values (?, ?, ?)"),
            {key, name, path}));
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tickOwner->tick();
            // The wait lets the bus calls and their answers be delivered between ticks.
            QTest::qWait(40);
        }
    }
    // The condition is checked before each tick and once more after the last one, so at most
    // maxTicks ticks run.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks = 40) {
        for (int i = 0; i < maxTicks; ++i) {
            if (condition())
                return true;
            ticks(1);
        }
        return condition();
    }
    // The argument lists the wizard was started with, each joined by blanks.
    QStringList wizardStarts() const {
        QFile file(wizardLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList starts;
        QStringList current;
        // The log holds one argument per line, with a "--" line closing each start; a start left
        // without "--" is not counted.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line == "--") {
                starts << current.join(QLatin1Char(' '));
                current.clear();
            } else if (!line.isEmpty()) {
                current << QString::fromUtf8(line);
            }
        }
        return starts;
    }

    FakeResponder responder;
    FakeDetector detector;
    FakeBubble bubble;
    FakePublication r{kResponder, &responder}, d{kDetector, &detector}, b{kBubble, &bubble};
    ServerClient rc{kResponder, {}}, dc{kDetector, {}}, bc{kBubble, {}};
    std::unique_ptr<NewMediaAlerts> alertsOwner;
    std::unique_ptr<SupervisionTick> tickOwner;
    QString wizardLog;
    QString wizardPath = QStringLiteral(BRV_FAKE_WIZARD);
    QDateTime now = QDateTime::currentDateTimeUtc();
};

} // namespace

// Key 19 is the only new item, so the text names that single file, in capitals.
TEST_F(NewMediaAlertsTest, ANewFileReachesTheBubbleAndModifyStartsTheWizardWithItsKeysNewestFirst) {
    addFile(17, QStringLiteral("first.mp3"));
    addFile(18, QStringLiteral("second.mp3"));
    addFile(19, QStringLiteral("Holiday.jpg"));
    detector.newItems = {19};
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    EXPECT_EQ(bubble.bubbleTitle, QStringLiteral("New Media!"));
    EXPECT_EQ(bubble.style, 0);
    EXPECT_EQ(bubble.timeoutMs, 30000);
    EXPECT_EQ(
        bubble.messageText,
        QStringLiteral("The file HOLIDAY.JPG has been added to a folder that the Brisvane Transmitter is "
                       "Netcasting. Help Subscribers choose interesting items by modifying its title and "
                       "description. If you skip it, you can modify it later at www.example.net"));
    ticks(3);
    EXPECT_EQ(bubble.shows, 1) << "no second bubble while one is on screen";

    // Keys added while the bubble is showing join the same alert, so the Modify answer covers all
    // three keys.
    detector.newItems = {17, 18, 19};
    ticks(2);
    // Style 0 and button 1 set Status to 1, which is the Modify answer.
    bubble.answer(1);
    ASSERT_TRUE(tickUntil([&] { return !wizardStarts().isEmpty(); }));
    EXPECT_EQ(wizardStarts(), QStringList{QStringLiteral("/F 19,18,17")});
    ASSERT_TRUE(tickUntil([&] { return detector.newItems.isEmpty(); }));
    // The alert resets the bubble's Status after reading it, so the same answer never starts the
    // wizard twice.
    EXPECT_EQ(bubble.status, 0) << "the answer is taken once";
    ticks(3);
    EXPECT_EQ(wizardStarts().size(), 1);
}

TEST_F(NewMediaAlertsTest, WhenTheWizardCannotStartTheKeysStayAndTheAlertComesAgain) {
    addFile(17, QStringLiteral("first.mp3"));
    detector.newItems = {17};
    // StartProgram fails for this path, so the starter reports failure.
    wizardPath = env.root() + QStringLiteral("/missing/BRV_Tx_Wizard");
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    bubble.answer(1);
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 2; }));
    EXPECT_EQ(detector.newItems, QList<int>{17});
}

TEST_F(NewMediaAlertsTest, SkipDropsTheOldestSkipAllDropsEveryKeyAndVanishedFilesArePruned) {
    addFile(17, QStringLiteral("a.mp3"));
    addFile(18, QStringLiteral("b.mp3"));
    addFile(19, QStringLiteral("c.mp3"));
    // Key 99 has no files row; 17 is the lowest of the rest and is dropped first by Skip.
    detector.newItems = {17, 18, 19, 99};
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    EXPECT_TRUE(bubble.messageText.startsWith(QStringLiteral("Some files have been added to a folder")));
    bubble.answer(2);
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 2; })) << "the others come back at once";
    EXPECT_EQ(detector.newItems, (QList<int>{18, 19})) << "99 has no row; 17 was the oldest";
    // Button 6 is Skip All: every remaining key is dropped, and no further bubble or wizard
    // follows.
    bubble.answer(6);
    ASSERT_TRUE(tickUntil([&] { return detector.newItems.isEmpty(); }));
    ticks(3);
    EXPECT_EQ(bubble.shows, 2);
    EXPECT_TRUE(wizardStarts().isEmpty());
}

TEST_F(NewMediaAlertsTest, RemindInFivePutsTheAlertOffForTheRepeatPeriod) {
    // The repeat period is five ticks, so the snoozed alert is expected back within 10 ticks, yet
    // not within the 3 ticks after the snooze.
    alertsOwner->setTiming(SupervisionTick::TickMs, 5 * SupervisionTick::TickMs, 30000);
    addFile(17, QStringLiteral("a.mp3"));
    detector.newItems = {17};
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    bubble.answer(3);
    ASSERT_TRUE(tickUntil([&] { return alertsOwner->newMediaSnoozed(); }));
    ticks(3);
    EXPECT_EQ(bubble.shows, 1);
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 2; }, 10));
}

TEST_F(NewMediaAlertsTest, AFileWithoutExtensionIsHeldBackThirtySeconds) {
    addFile(17, QStringLiteral("README"));
    detector.newItems = {17};
    ticks(5);
    EXPECT_EQ(bubble.shows, 0);
    // The injected clock is moved past the 30 seconds, so a file without an extension is no longer
    // held back.
    now = now.addSecs(31);
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    EXPECT_TRUE(bubble.messageText.contains(QStringLiteral("The file README has")));
}

TEST_F(NewMediaAlertsTest, AMissingFolderTakesTheBubbleAndModifyStartsTheFolderReview) {
    addFile(17, QStringLiteral("a.mp3"));
    detector.newItems = {17};
    // Folder changes take the bubble ahead of the new item, in style 1, and the new media follow
    // once they are cleared.
    detector.folderChanges = {4, 9};
    ASSERT_TRUE(tickUntil([&] { return bubble.shows >= 1 && bubble.style == 1; }));
    EXPECT_EQ(bubble.bubbleTitle, QStringLiteral("Folder Changes Detected!"));
    EXPECT_EQ(bubble.timeoutMs, 20000);
    EXPECT_TRUE(bubble.messageText.startsWith(
        QStringLiteral("A folder that the Brisvane Transmitter is Netcasting can not be found.  Please")));
    bubble.answer(1);
    ASSERT_TRUE(tickUntil([&] { return !wizardStarts().isEmpty(); }));
    // As with the files, the folder keys are passed highest first.
    EXPECT_EQ(wizardStarts(), QStringList{QStringLiteral("/FC 9,4")});
    ASSERT_TRUE(tickUntil([&] { return detector.folderChanges.isEmpty(); }));
    ASSERT_TRUE(tickUntil([&] { return bubble.style == 0 && bubble.bubbleOn; })) << "the new media follow";
}

TEST_F(NewMediaAlertsTest, ModifyWithEveryFileGoneSaysSo) {
    ScriptedPrompter& prompter = env.prompter();
    addFile(17, QStringLiteral("a.mp3"));
    detector.newItems = {17};
    ASSERT_TRUE(tickUntil([&] { return bubble.shows == 1; }));
    // The file goes after the bubble is shown, so the Modify answer finds no file left and the
    // prompter reports it.
    QFile::remove(env.root() + QStringLiteral("/a.mp3"));
    bubble.answer(1);
    ASSERT_TRUE(tickUntil([&] { return !prompter.shown().empty(); }));
    EXPECT_EQ(prompter.shown().front().title, QStringLiteral("No Media"));
    EXPECT_TRUE(wizardStarts().isEmpty());
}

TEST(AbbreviateTextTest, LongNamesKeepTheirEnds) {
    EXPECT_EQ(AbbreviateText(QStringLiteral("short.jpg"), 42), QStringLiteral("short.jpg"));
    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij.JPG");
    // At a limit of 42 the 50-character name keeps its first and last 20 characters around three
    // dots; at a limit of 8 it keeps 3 on each side around two dots.
    EXPECT_EQ(AbbreviateText(name, 42), name.left(20) + QStringLiteral("...") + name.right(20));
    EXPECT_EQ(AbbreviateText(name, 8), name.left(3) + QStringLiteral("..") + name.right(3));
}
