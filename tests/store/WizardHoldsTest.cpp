#include "store/WizardHolds.h"

#include "ChildProcess.h"
#include "IndexFixture.h"
#include "store/Outbox.h"

#include <QProcess>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;

namespace {

enum class Held { Folder, NewFolder, File };

// A wizard of another program: it holds what it is told and flags the rows, as the wizard does before it
// shows its pages or builds a file's document, and stays until it is killed.
BRV_TEST_CHILD(wizard_hold) {
    DbConnection db(args.value(0));
    WizardHolds holds(db);
    const Held held = Held(args.value(1).toInt());
    const qint32 folder = args.value(2).toInt();
    const qint32 file = args.value(3).toInt();
    QString error;
    const bool flagged = held == Held::File
                             ? holds.HoldFile(folder, file, error) != 0 &&
                                   db.exec("update files set [wizardchange]=1 where [key]=?", {file})
                             : holds.HoldFolder(folder, held == Held::NewFolder, error) != 0 &&
                                   db.exec("update files set [wizardchange]=1 where [folderkey]=?", {folder});
    if (!flagged)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

class WizardHoldsTest : public ::testing::Test {
protected:
    std::unique_ptr<QProcess> startWizard(Held held, qint32 folder, qint32 file = 0) {
        std::unique_ptr<QProcess> wizard =
            test::startChild("wizard_hold", {fx.db->path(), QString::number(int(held)),
                                             QString::number(folder), QString::number(file)});
        // A program may take long to start on a busy machine.
        EXPECT_TRUE(wizard->waitForReadyRead(120000));
        EXPECT_EQ(wizard->readLine().trimmed(), "held");
        return wizard;
    }
    static void killHard(QProcess& wizard) {
        ::kill(pid_t(wizard.processId()), SIGKILL);
        EXPECT_TRUE(wizard.waitForFinished(30000));
    }
    int count(const QString& sql, const QVariantList& values = {}) {
        return fx.db->scalar(sql, values).toInt();
    }

    test::IndexFixture fx;
    WizardHolds holds{*fx.db};
};

} // namespace

// A living wizard's rows stay its own however often they are looked at; once it is killed, the first look
// leaves them as a cancel would, and only once.
TEST_F(WizardHoldsTest, AKilledWizardsRowsAreLeftAsACancelLeavesThem) {
    const struct {
        const char* name;
        const char* folderName;
        Held held;
        bool keptChannel;
        // Whether the folder's rows are still there afterwards.
        bool folderStays;
    } cases[] = {
        {"a channel on the wizard's pages", "pages", Held::Folder, false, true},
        {"a new folder being prepared", "preparing", Held::NewFolder, false, false},
        {"a new folder whose channel was kept", "kept", Held::NewFolder, true, true},
        {"a file whose details were stored", "file", Held::File, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 folder = fx.AddFolder(c.folderName, {{"New", c.held == Held::NewFolder ? 1 : 0}});
        fx.AddChannel(folder, {{"Title", "Trip"}});
        const qint32 edited = fx.AddFile(folder, "edited.mp3", {{"Changed", 1}});
        const qint32 other = fx.AddFile(folder, "other.mp3");
        if (c.keptChannel) {
            QString error;
            ASSERT_NE(Outbox(*fx.db).KeepDocument(folder, "<KEPT/>", {}, error), 0) << error.toStdString();
        }
        const std::unique_ptr<QProcess> wizard = startWizard(c.held, folder, edited);
        for (int look = 0; look < 3; ++look)
            EXPECT_EQ(holds.SettleEnded(), 0);
        EXPECT_TRUE(fx.FlagsOf(edited).WizardChange);
        EXPECT_EQ(count("select count(*) from wizardholds"), 1);

        killHard(*wizard);
        EXPECT_EQ(holds.SettleEnded(), 1);
        EXPECT_EQ(holds.SettleEnded(), 0);
        EXPECT_EQ(count("select count(*) from wizardholds"), 0);
        EXPECT_EQ(fx.Exists("folders", folder), c.folderStays);
        EXPECT_EQ(count("select count(*) from channels where [folderkey]=?", {folder}),
                  c.folderStays ? 1 : 0);
        EXPECT_EQ(count("select count(*) from files where [folderkey]=?", {folder}), c.folderStays ? 2 : 0);
        if (c.folderStays) {
            EXPECT_EQ(count("select count(*) from files where [folderkey]=? and [wizardchange]<>0", {folder}),
                      0);
            EXPECT_TRUE(fx.FlagsOf(edited).Changed) << "the change goes to the service";
            EXPECT_FALSE(fx.FlagsOf(other).Changed);
        }
        if (c.keptChannel) {
            EXPECT_EQ(Outbox(*fx.db).Waiting(folder).size(), 1u);
        }
    }
}

// A file's hold ends while another wizard still holds the whole folder: the row stays that wizard's until it
// lets go. A program never settles its own holds.
TEST_F(WizardHoldsTest, ARowStaysHeldWhileAnyLivingWizardHoldsIt) {
    const qint32 folder = fx.AddFolder("trip");
    const qint32 song = fx.AddFile(folder, "song.mp3", {{"Changed", 1}});
    const qint32 other = fx.AddFile(folder, "other.mp3");
    QString error;
    ASSERT_NE(holds.HoldFolder(folder, false, error), 0) << error.toStdString();
    ASSERT_TRUE(fx.db->exec("update files set [wizardchange]=1 where [key]=?", {other}));
    const std::unique_ptr<QProcess> fileWizard = startWizard(Held::File, folder, song);

    killHard(*fileWizard);
    EXPECT_EQ(holds.SettleEnded(), 1);
    EXPECT_TRUE(fx.FlagsOf(song).WizardChange) << "held by the folder's wizard";
    EXPECT_TRUE(fx.FlagsOf(other).WizardChange);
    EXPECT_EQ(count("select count(*) from wizardholds"), 1) << "its own hold is not settled";

    ASSERT_TRUE(holds.Release(folder));
    EXPECT_FALSE(fx.FlagsOf(song).WizardChange);
    EXPECT_FALSE(fx.FlagsOf(other).WizardChange);
    EXPECT_TRUE(fx.FlagsOf(song).Changed);
    EXPECT_EQ(count("select count(*) from wizardholds"), 0);
}

// Rows flagged before holds were kept (by a wizard that ended abruptly then) go back to the detector; rows a
// living wizard holds, in a folder or alone, do not.
TEST_F(WizardHoldsTest, RowsThatNoHoldCoversAreFreedAndHeldOnesStay) {
    const qint32 left = fx.AddFolder("left");
    const qint32 orphan = fx.AddFile(left, "orphan.mp3", {{"Changed", 1}, {"WizardChange", 1}});
    const qint32 held = fx.AddFolder("held");
    const qint32 inHeldFolder = fx.AddFile(held, "a.mp3", {{"WizardChange", 1}});
    const qint32 alone = fx.AddFile(left, "alone.mp3", {{"WizardChange", 1}});
    QString error;
    ASSERT_NE(holds.HoldFolder(held, false, error), 0) << error.toStdString();
    const std::unique_ptr<QProcess> fileWizard = startWizard(Held::File, left, alone);

    ASSERT_TRUE(holds.FreeUnheldRows());
    EXPECT_FALSE(fx.FlagsOf(orphan).WizardChange);
    EXPECT_TRUE(fx.FlagsOf(orphan).Changed);
    EXPECT_TRUE(fx.FlagsOf(inHeldFolder).WizardChange);
    EXPECT_TRUE(fx.FlagsOf(alone).WizardChange);

    holds.ReleaseAll();
    EXPECT_FALSE(fx.FlagsOf(inHeldFolder).WizardChange);
    EXPECT_TRUE(fx.FlagsOf(alone).WizardChange) << "another program's living hold";
    killHard(*fileWizard);
}
