#include "store/Outbox.h"

#include "ChildProcess.h"
#include "IndexFixture.h"
#include "KeyedLocks.h"
#include "KilledOutboxSender.h"
#include "ModesApplyToRoot.h"
#include "index/BRV_ContentIndex.h"
#include "store/Database.h"
#include "store/InviteFlags.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;
using namespace std::chrono_literals;

namespace {

class OutboxTest : public ::testing::Test {
protected:
    IndexBuild build(qint32 folder) {
        IndexBuild result = BuildContentIndex(fx.Settings(), {}, folder, WizardIndexMode::Channel);
        EXPECT_FALSE(result.failed()) << result.Error.toStdString();
        return result;
    }
    qint64 keep(qint32 folder, const IndexBuild& built) {
        QString error;
        const qint64 key = outbox.KeepDocument(folder, built.Xml, built.Commit, error);
        EXPECT_NE(key, 0) << error.toStdString();
        return key;
    }
    QList<qint64> waiting() {
        QList<qint64> keys;
        for (const OutboxItem& item : outbox.Waiting())
            keys << item.Key;
        return keys;
    }
    // Another program that takes the entry and holds it until it is ended.
    std::unique_ptr<QProcess> startHolder(qint64 key) {
        return test::startChild("outbox_holder", {fx.db->path(), QString::number(key)});
    }
    // Whether the holder took its entry; one that cannot take it ends.
    static bool took(QProcess& holder) {
        return holder.waitForReadyRead(30000) && holder.readLine().trimmed() == "held";
    }

    test::IndexFixture fx;
    Outbox outbox{*fx.db};
};

} // namespace

TEST(InviteFlagsTest, OnlyTheFlagsADeliveredDocumentCarriedAreTakenOff) {
    const struct {
        const char* stored;
        const char* delivered;
        const char* left;
    } cases[] = {
        {"a@x.t|S;b@x.t|;C@X.T|D", "a@x.t|S;b@x.t|;C@X.T|D", "a@x.t;b@x.t;C@X.T"},
        // Invited by a later run of the wizard, while the document waited.
        {"a@x.t|S;b@x.t|;n@x.t|S", "a@x.t|S;b@x.t|", "a@x.t;b@x.t;n@x.t|S"},
        {"a@x.t|D", "a@x.t|S", "a@x.t|D"},
        {"a@x.t;b@x.t", "a@x.t|S;b@x.t|S", "a@x.t;b@x.t"},
        {"", "a@x.t|S", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutDeliveredInviteFlags(c.stored, c.delivered), c.left)
            << c.stored << " / " << c.delivered;
    EXPECT_EQ(InviteAddressesOnly("a@x.t|S;b@x.t|;C@X.T|D"), "a@x.t;b@x.t;C@X.T");
}

TEST(ContentIndexCommitTest, KeptAsTextItComesBackTheSame) {
    ContentIndexCommit commit;
    commit.ClearWizardChange = true;
    commit.Files.push_back({7, {true, false, true, false, true}, qint64(3), QStringLiteral("/m/a é.mp3")});
    commit.Files.push_back({8, {false, true, false, true, false}, QVariant(), QVariant()});
    commit.Folders.push_back({2, true, false, true, QStringLiteral("a@x.t|S")});
    commit.Folders.push_back({3, false, true, false, QVariant()});
    const std::optional<ContentIndexCommit> back = ContentIndexCommit::fromJson(commit.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), commit.toJson());
    EXPECT_EQ(back->Files[0].Version.toLongLong(), 3);
    EXPECT_TRUE(back->Files[1].Path.isNull());
    EXPECT_TRUE(back->Folders[1].DeliveredInvites.isNull());
    EXPECT_FALSE(ContentIndexCommit::fromJson("{\"files\":[[1,2]]}"));
    EXPECT_FALSE(ContentIndexCommit::fromJson("not json"));
}

// A channel kept before its first try and delivered later: the rows as described lose their flags, a row
// changed while it waited keeps them, and only the invitations the document carried are taken as sent.
TEST_F(OutboxTest, AKeptDocumentIsSettledWholeOnceDelivered) {
    const qint32 folder = fx.AddFolder("show", {{"New", 1}});
    fx.AddChannel(folder, {{"Changed", 1}, {"InvitationList", "a@x.t|S;b@x.t|"}});
    const qint32 added = fx.AddFile(folder, "added.mp3", {{"New", 1}, {"Version", 1}, {"WizardChange", 1}});
    const qint32 edited = fx.AddFile(folder, "edited.mp3", {{"Changed", 1}, {"WizardChange", 1}});
    const IndexBuild built = build(folder);
    const qint64 key = keep(folder, built);

    EXPECT_EQ(waiting(), QList<qint64>{key});
    // The wizard is done with the rows, and they keep their flags for the delivery.
    EXPECT_EQ(fx.FlagsOf(added), (FileFlags{true, false, false, false, false}));
    EXPECT_EQ(fx.FlagsOf(edited), (FileFlags{false, true, false, false, false}));

    // While it waits, the file changes again and a later run invites another subscriber.
    fx.db->exec("update files set [version]=2 where [key]=?", {added});
    fx.db->exec("update channels set [invitationlist]='a@x.t|S;b@x.t|;n@x.t|S' where [folderkey]=?",
                {folder});

    const std::optional<Outbox::Claim> claim = outbox.Take(key);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim->HeldBefore);
    EXPECT_EQ(claim->Entry.Document, built.Xml);
    EXPECT_EQ(claim->Entry.FolderKey, folder);
    QString error;
    ASSERT_TRUE(outbox.Settle(claim->Entry, error)) << error.toStdString();

    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(fx.FlagsOf(edited), FileFlags{});
    EXPECT_TRUE(fx.FlagsOf(added).New);
    EXPECT_FALSE(IsFlagSet(fx.Value("Folders", "New", folder)));
    EXPECT_FALSE(IsFlagSet(fx.Value("Channels", "Changed", 1)));
    EXPECT_EQ(fx.Value("Channels", "InvitationList", 1).toString(), "a@x.t;b@x.t;n@x.t|S");
}

// Another program that takes the entry and holds it, sending, until it is ended.
BRV_TEST_CHILD(outbox_holder) {
    DbConnection db(args.value(0));
    if (!Outbox(db).Take(args.value(1).toLongLong()))
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// A hold lasts as long as its holder lives and holds it, however long that is and whatever the clocks do: a
// program stopped for hours (a suspended machine) still holds it when it goes on; the kernel lets go of it
// the moment the holder dies, even by SIGKILL.
TEST_F(OutboxTest, AnEntryIsSentByOneProgramAtATime) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.mp3", {{"New", 1}});
    const qint64 key = keep(folder, build(folder));

    // Kept, it is this program's until it lets go.
    KeyedLocks other(OutboxLockPath(fx.db->path()), kDatabaseFilePermissions);
    EXPECT_EQ(other.tryLock(key), KeyedLocks::Result::HeldElsewhere);
    EXPECT_FALSE(outbox.HeldElsewhere(key));
    const std::optional<Outbox::Claim> again = outbox.Take(key);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->HeldBefore);
    outbox.Release(key);

    const std::unique_ptr<QProcess> holder = startHolder(key);
    ASSERT_TRUE(took(*holder));
    EXPECT_FALSE(outbox.Take(key).has_value()) << "held by a running program";
    EXPECT_TRUE(outbox.HeldElsewhere(key));
    ::kill(pid_t(holder->processId()), SIGSTOP);
    EXPECT_FALSE(outbox.Take(key).has_value()) << "held by a stopped program";
    ::kill(pid_t(holder->processId()), SIGCONT);
    EXPECT_FALSE(outbox.Take(key).has_value());

    ::kill(pid_t(holder->processId()), SIGKILL);
    ASSERT_TRUE(holder->waitForFinished(30000));
    const std::optional<Outbox::Claim> claim = outbox.Take(key);
    ASSERT_TRUE(claim.has_value()) << "free once its holder died";
    EXPECT_FALSE(claim->HeldBefore);
    EXPECT_EQ(other.tryLock(key), KeyedLocks::Result::HeldElsewhere);
    outbox.Release(key);
    EXPECT_EQ(other.tryLock(key), KeyedLocks::Result::Taken);
}

// The lock file belongs to another account and this one may only read it: this program still holds its
// entries by their locks, keeps off the entries another program holds, and two such programs keep off each
// other's.
TEST_F(OutboxTest, ALockFileThisProgramMayOnlyReadStillHoldsItsEntries) {
    const QString lockFile = OutboxLockPath(fx.db->path());
    if (!test::MakeFileOfAnotherAccount(lockFile))
        GTEST_SKIP() << "only root gives a file to another account";
    const test::ModesApplyToRoot modes;
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.mp3", {{"New", 1}});
    const qint64 mine = keep(folder, build(folder));
    const qint64 theirs = keep(folder, build(folder));
    const std::optional<Outbox::Claim> claim = outbox.Take(mine);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(outbox.LockError().isEmpty()) << outbox.LockError().toStdString();

    // A program of the account that owns the file takes the other entry, and cannot take this one's.
    outbox.Release(theirs);
    const std::unique_ptr<QProcess> holder = startHolder(theirs);
    ASSERT_TRUE(took(*holder));
    EXPECT_FALSE(outbox.Take(theirs).has_value()) << "taken beside its holder";
    EXPECT_TRUE(outbox.HeldElsewhere(theirs));
    const std::unique_ptr<QProcess> intruder = startHolder(mine);
    EXPECT_FALSE(took(*intruder)) << "taken from this program";
    intruder->kill();
    intruder->waitForFinished(30000);
    EXPECT_EQ(intruder->exitStatus(), QProcess::NormalExit);
    ::kill(pid_t(holder->processId()), SIGKILL);
    ASSERT_TRUE(holder->waitForFinished(30000));

    // Two holders that may both only read.
    KeyedLocks first(lockFile, kDatabaseFilePermissions);
    KeyedLocks second(lockFile, kDatabaseFilePermissions);
    EXPECT_EQ(first.tryLock(mine), KeyedLocks::Result::HeldElsewhere);
    EXPECT_EQ(first.tryLock(theirs), KeyedLocks::Result::Taken);
    EXPECT_EQ(second.tryLock(theirs), KeyedLocks::Result::HeldElsewhere);
    EXPECT_TRUE(second.lockedElsewhere(theirs));
    EXPECT_FALSE(outbox.Take(theirs).has_value());
    first.unlock(theirs);
    EXPECT_EQ(second.tryLock(theirs), KeyedLocks::Result::Taken);
}

// Which process holds a lock of SQLite's own on the database file (its lock bytes at one gigabyte), as the
// connections of a process keep while they read; 0 for none.
BRV_TEST_CHILD(sqlite_lock_holder) {
    const int fd = ::open(QFile::encodeName(args.value(0)).constData(), O_RDONLY | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 512;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0)
        return 1;
    std::printf("%d\n", probe.l_type == F_UNLCK ? 0 : int(probe.l_pid));
    return 0;
}

// The entries' locks in the database file come and go beside SQLite's own locks on it, which a process loses
// all at once when it closes any descriptor of the file: a holder that ends leaves them as they were.
TEST_F(OutboxTest, TheEntriesLocksInTheDatabaseFileLeaveSQLitesOwnLocksBe) {
    const auto sqliteLockHolder = [&] {
        const std::unique_ptr<QProcess> probe = test::startChild("sqlite_lock_holder", {fx.db->path()});
        EXPECT_TRUE(probe->waitForFinished(30000));
        EXPECT_EQ(probe->exitCode(), 0);
        return probe->readAllStandardOutput().trimmed().toLongLong();
    };
    QSqlQuery reading = fx.db->query("select [key] from folders");
    const qint64 me = QCoreApplication::applicationPid();
    ASSERT_EQ(sqliteLockHolder(), me) << "a connection that reads holds SQLite's lock";
    {
        KeyedLocks entries(fx.db->path(), kDatabaseFilePermissions, KeyedLocks::Place::SharedFile);
        ASSERT_EQ(entries.tryLock(1), KeyedLocks::Result::Taken);
        EXPECT_EQ(
            KeyedLocks(fx.db->path(), kDatabaseFilePermissions, KeyedLocks::Place::SharedFile).tryLock(1),
            KeyedLocks::Result::HeldElsewhere);
    }
    EXPECT_EQ(sqliteLockHolder(), me) << "SQLite's lock went with the entries' holder";
    EXPECT_EQ(KeyedLocks(fx.db->path(), kDatabaseFilePermissions, KeyedLocks::Place::SharedFile).tryLock(1),
              KeyedLocks::Result::Taken)
        << "the entry's lock went with its holder";
}

// The service took an entry from a program that ended before the database let it settle: the next program
// that takes the entry knows the service has it, without the database, and settling it removes the mark.
TEST_F(OutboxTest, TheAnswerOfAProgramThatEndedIsFoundByTheNextOne) {
    const qint32 folder = fx.AddFolder("show");
    const qint64 key = keep(folder, build(folder));
    EXPECT_FALSE(outbox.Take(key)->Answered);
    outbox.Release(key);

    ASSERT_NO_FATAL_FAILURE(test::AnswerAndKill(fx.db->path(), key));
    const std::optional<Outbox::Claim> claim = outbox.Take(key);
    ASSERT_TRUE(claim.has_value());
    EXPECT_TRUE(claim->Answered);
    QString error;
    ASSERT_TRUE(outbox.Settle(claim->Entry, error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(OutboxAnsweredPath(fx.db->path(), key)));
    EXPECT_TRUE(waiting().isEmpty());
}

TEST_F(OutboxTest, AKeptDeletionDropsTheDocumentsOfItsFolderThatWait) {
    const qint32 gone = fx.AddFolder("gone");
    fx.AddFile(gone, "a.mp3", {{"New", 1}});
    const qint32 kept = fx.AddFolder("kept");
    fx.AddFile(kept, "b.mp3", {{"New", 1}});
    keep(gone, build(gone));
    const qint64 other = keep(kept, build(kept));

    QString error;
    const qint64 deletion = outbox.KeepDeletion(gone, error);
    ASSERT_NE(deletion, 0) << error.toStdString();
    EXPECT_EQ(waiting(), (QList<qint64>{other, deletion}));
    const std::vector<OutboxItem> ofGone = outbox.Waiting(gone);
    ASSERT_EQ(ofGone.size(), 1u);
    EXPECT_EQ(ofGone[0].Kind, OutboxKind::FolderDeletion);
}
