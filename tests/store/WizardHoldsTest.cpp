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

// Two wizards on one new folder (two accounts of one computer, say): the one that made the folder and one
// that found it there. However each ends (killed, or cancelled by this program) and in whatever order, the
// folder stays while either lives, held by it, and goes once neither does, as two cancels take it.
TEST_F(WizardHoldsTest, ANewFolderGoesOnceNoWizardOnItLives) {
    enum class Ends { Killed, Cancelled };
    const struct {
        const char* name;
        Ends maker;
        Ends other;
        bool makerFirst;
    } cases[] = {
        {"the maker killed, then the other", Ends::Killed, Ends::Killed, true},
        {"the other killed, then the maker", Ends::Killed, Ends::Killed, false},
        {"the maker cancelled, then the other killed", Ends::Cancelled, Ends::Killed, true},
        {"the maker killed, then the other cancelled", Ends::Killed, Ends::Cancelled, true},
        {"the other cancelled, then the maker killed", Ends::Killed, Ends::Cancelled, false},
        {"the other killed, then the maker cancelled", Ends::Cancelled, Ends::Killed, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 folder = fx.AddFolder(QStringLiteral("fresh%1").arg(++round), {{"New", 1}});
        fx.AddChannel(folder, {{"Title", "Fresh"}});
        const qint32 song = fx.AddFile(folder, "song.mp3", {{"New", 1}, {"WizardChange", 1}});
        fx.AddFile(folder, "other.mp3", {{"New", 1}, {"WizardChange", 1}});
        // Each wizard: a program of its own to kill, or this one, which cancels.
        const auto start = [&](Ends ends, bool maker) -> std::unique_ptr<QProcess> {
            if (ends == Ends::Killed)
                return startWizard(maker ? Held::NewFolder : Held::Folder, folder);
            QString error;
            EXPECT_NE(holds.HoldFolder(folder, maker, error), 0) << error.toStdString();
            return nullptr;
        };
        const auto end = [&](const std::unique_ptr<QProcess>& wizard) {
            if (!wizard) {
                ASSERT_TRUE(holds.Undo(folder));
                return;
            }
            killHard(*wizard);
            EXPECT_EQ(holds.SettleEnded(), 1);
        };
        const std::unique_ptr<QProcess> maker = start(c.maker, true);
        const std::unique_ptr<QProcess> other = start(c.other, false);

        end(c.makerFirst ? maker : other);
        EXPECT_TRUE(fx.Exists("folders", folder)) << "a living wizard finishes it";
        EXPECT_EQ(count("select count(*) from files where [folderkey]=?", {folder}), 2);
        EXPECT_TRUE(fx.FlagsOf(song).WizardChange) << "still the living wizard's";
        EXPECT_EQ(count("select count(*) from wizardholds"), 1);

        end(c.makerFirst ? other : maker);
        EXPECT_FALSE(fx.Exists("folders", folder));
        EXPECT_EQ(count("select count(*) from channels where [folderkey]=?", {folder}), 0);
        EXPECT_EQ(count("select count(*) from files where [folderkey]=?", {folder}), 0);
        EXPECT_EQ(count("select count(*) from wizardholds"), 0);
    }
}

// A wizard on a folder netcast before gives it up (cancelled, or killed): the changes that wait for the
// service keep their flags for the detector, whatever they are.
TEST_F(WizardHoldsTest, AnExistingFolderGivenUpKeepsItsWaitingChanges) {
    const qint32 folder = fx.AddFolder("trip");
    const QVariantMap waiting[] = {
        {{"New", 1}}, {{"Changed", 1}}, {{"Renamed", 1}, {"OldName", "old.mp3"}}, {{"Deleted", 1}}, {}};
    std::vector<qint32> files;
    for (const QVariantMap& flags : waiting) {
        QVariantMap columns = flags;
        columns.insert("WizardChange", 1);
        files.push_back(fx.AddFile(folder, QStringLiteral("f%1.mp3").arg(files.size()), columns));
    }
    const auto flagsAre = [&] {
        for (size_t i = 0; i < files.size(); ++i) {
            const FileFlags flags = fx.FlagsOf(files[i]);
            EXPECT_FALSE(flags.WizardChange) << i;
            EXPECT_EQ(flags.New, waiting[i].contains("New")) << i;
            EXPECT_EQ(flags.Changed, waiting[i].contains("Changed")) << i;
            EXPECT_EQ(flags.Renamed, waiting[i].contains("Renamed")) << i;
            EXPECT_EQ(flags.Deleted, waiting[i].contains("Deleted")) << i;
        }
        ASSERT_TRUE(fx.db->exec("update files set [wizardchange]=1 where [folderkey]=?", {folder}));
    };
    QString error;
    ASSERT_NE(holds.HoldFolder(folder, false, error), 0) << error.toStdString();
    ASSERT_TRUE(holds.Undo(folder));
    flagsAre();

    const std::unique_ptr<QProcess> wizard = startWizard(Held::Folder, folder);
    killHard(*wizard);
    EXPECT_EQ(holds.SettleEnded(), 1);
    flagsAre();
    EXPECT_EQ(count("select count(*) from wizardholds"), 0);
}

// A look tells whether a hold went since the look before, however it went: given back by its wizard, made and
// given back between the two looks, or settled after its wizard was killed.
TEST_F(WizardHoldsTest, ALookTellsWhetherAHoldWentSinceTheLookBefore) {
    const qint32 folder = fx.AddFolder("trip");
    QString error;
    WizardHolds::Seen seen;
    const auto hold = [&] { ASSERT_NE(holds.HoldFolder(folder, false, error), 0) << error.toStdString(); };
    EXPECT_FALSE(holds.WentSince(seen)) << "the first look";
    hold();
    EXPECT_FALSE(holds.WentSince(seen)) << "one made";
    ASSERT_TRUE(holds.Release(folder));
    EXPECT_TRUE(holds.WentSince(seen)) << "given back";
    EXPECT_FALSE(holds.WentSince(seen)) << "nothing since";
    hold();
    ASSERT_TRUE(holds.Undo(folder));
    EXPECT_TRUE(holds.WentSince(seen)) << "made and given back between two looks";

    const std::unique_ptr<QProcess> wizard = startWizard(Held::Folder, folder);
    EXPECT_FALSE(holds.WentSince(seen)) << "a wizard's hold made";
    killHard(*wizard);
    EXPECT_FALSE(holds.WentSince(seen)) << "its hold stays until it is settled";
    EXPECT_EQ(holds.SettleEnded(), 1);
    EXPECT_TRUE(holds.WentSince(seen)) << "settled";
}
