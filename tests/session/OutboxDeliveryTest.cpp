#include "OutboxDelivery.h"

#include "KeyedLocks.h"
#include "KilledOutboxSender.h"
#include "ModesApplyToRoot.h"
#include "cConnectFixture.h"
#include "store/Outbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const qint64 key = Outbox(*db).KeepDocument(folderKey, document, {}, error);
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
    // The notices that the outbox's lock file cannot be used.
    int lockNotices() {
        return db->scalar("select count(*) from messages where [id]=?", {OutboxDelivery::UnusableLockNotice})
            .toInt();
    }
    OutboxDelivery::Round deliver(OutboxDelivery::Tries tries = OutboxDelivery::Tries::One) {
        return OutboxDelivery(*connect, *db, tries).Deliver();
    }
    void answerAndKill(qint64 key) { AnswerAndKill(db->path(), key); }
    QString markOf(qint64 key) const { return OutboxAnsweredPath(db->path(), key); }
    // What the error log says of the mark.
    QStringList toldOf(const QString& mark) {
        return loggedDescriptions().filter(mark).filter(QStringLiteral("does not name"));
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
    EXPECT_FALSE(Outbox(*db).HeldElsewhere(a1));
    EXPECT_TRUE(KeyedLocks(OutboxLockPath(db->path()), kDatabaseFilePermissions).tryLock(a1) ==
                KeyedLocks::Result::Taken)
        << "let go for the next round";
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

class OutboxSettleTest : public OutboxDeliveryTest,
                         public ::testing::WithParamInterface<OutboxDelivery::Tries> {};

// Another program (a long preparation of the wizard, a backup) holds the database's write lock from before
// the service's answer until after it: the document the service took is settled once the lock is let go, and
// never sent again.
TEST_P(OutboxSettleTest, ADocumentTheServiceTookGoesOnceWhateverHoldsTheDatabase) {
    const qint32 a = folder("/media/a");
    db->exec("insert into channels ([folderkey], [invitationlist]) values (?, ?)", {a, "a@x.t|S"});
    ContentIndexCommit commit;
    commit.Folders.push_back({a, false, false, false, QVariant("a@x.t|S")});
    QString error;
    const qint64 key = Outbox(*db).KeepDocument(a, "<A1 INVITELIST=\"a@x.t|S\"/>", commit, error);
    ASSERT_NE(key, 0) << error.toStdString();
    Outbox(*db).Release(key);

    DbConnection other(db->path());
    std::unique_ptr<DbConnection::Transaction> writer;
    bool held = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, [&](const RecordedRequest& request) {
        if (request.command() != 112 || writer)
            return;
        writer = std::make_unique<DbConnection::Transaction>(other);
        held = writer->isActive();
        QTimer::singleShot(500, [&] { writer.reset(); });
    });

    const OutboxDelivery::Round round = deliver(GetParam());
    EXPECT_EQ(round.Delivered, 1);
    EXPECT_TRUE(held);
    EXPECT_TRUE(writer == nullptr) << "settled after the lock was let go";
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(db->scalar("select [invitationlist] from channels where [folderkey]=?", {a}).toString(),
              "a@x.t");
    deliver(GetParam());
    deliver(GetParam());
    EXPECT_EQ(sent().size(), 1) << "the service asked once to send the invitation";
}

// The program is asked to quit while another program holds the database's write lock after the service's
// answer, and holds it on: the round ends at once, the entry waits still, and the mark beside the database
// says the service has it, so that it is settled once the database lets it, and never sent again.
TEST_P(OutboxSettleTest, ACancelEndsTheSettleAndTheAnswerWaitsBesideTheDatabase) {
    const qint64 key = keep(folder("/media/a"), "<A1/>");
    DbConnection other(db->path());
    std::unique_ptr<DbConnection::Transaction> writer;
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, [&] { connect->Cancel(); });
    // Without the cancel the settle would give up only when the lock goes.
    QTimer letGo;
    letGo.setSingleShot(true);
    QObject::connect(&letGo, &QTimer::timeout, [&] { writer.reset(); });
    QObject::connect(&gateway, &TestGateway::requestRecorded, [&](const RecordedRequest& request) {
        if (request.command() != 112 || writer)
            return;
        writer = std::make_unique<DbConnection::Transaction>(other);
        quit.start(300);
        letGo.start(25000);
    });

    QElapsedTimer took;
    took.start();
    const OutboxDelivery::Round round = deliver(GetParam());
    EXPECT_LT(took.elapsed(), 5000) << "the round waited for the database after the cancel";
    ASSERT_TRUE(writer) << "the database was held";
    EXPECT_EQ(round.Delivered, 0);
    EXPECT_TRUE(round.Unsettled);
    EXPECT_EQ(waiting(), QList<qint64>{key});
    EXPECT_TRUE(QFile::exists(OutboxAnsweredPath(db->path(), key)));

    writer.reset();
    EXPECT_EQ(deliver(GetParam()).Delivered, 1);
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_FALSE(QFile::exists(OutboxAnsweredPath(db->path(), key)));
    EXPECT_EQ(sent().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothTries, OutboxSettleTest,
                         ::testing::Values(OutboxDelivery::Tries::One, OutboxDelivery::Tries::Burst),
                         [](const auto& info) {
                             return info.param == OutboxDelivery::Tries::One ? "One" : "Burst";
                         });

// Another program (a wizard) keeps a document of the folder and holds it, sending, until it is ended; it
// tells the entry's key.
BRV_TEST_CHILD(outbox_keeper) {
    DbConnection db(args.value(0));
    QString error;
    const qint64 key = Outbox(db).KeepDocument(args.value(1).toInt(), args.value(2), {}, error);
    if (key == 0)
        return 1;
    std::printf("%lld\n", static_cast<long long>(key));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// The outbox's lock file cannot be used (a directory stands at its path, which not even root can lock): the
// entries are delivered all the same, each once and in order, held by their locks in the database file; the
// cause is in the error log and the user is told once.
TEST_F(OutboxDeliveryTest, AnUnusableLockFileIsToldAndItsEntriesStillGoOnce) {
    const QString lockFile = OutboxLockPath(db->path());
    ASSERT_TRUE(QDir().mkpath(lockFile));
    const qint32 a = folder("/media/a");
    // Another program keeps the folder's first entry and holds it, sending: this one leaves the folder to it.
    const std::unique_ptr<QProcess> keeper =
        startChild("outbox_keeper", {db->path(), QString::number(a), "<A1/>"});
    ASSERT_TRUE(keeper->waitForReadyRead(30000));
    const qint64 a1 = keeper->readLine().trimmed().toLongLong();
    ASSERT_NE(a1, 0);
    const qint64 a2 = keep(a, "<A2/>");
    ASSERT_EQ(waiting(), (QList<qint64>{a1, a2}));
    EXPECT_EQ(KeyedLocks(lockFile, kDatabaseFilePermissions).tryLock(a1), KeyedLocks::Result::Unusable);

    const OutboxDelivery::Round held = deliver();
    EXPECT_TRUE(held.HeldElsewhere);
    EXPECT_EQ(held.Delivered, 0);
    EXPECT_TRUE(sent().isEmpty());

    ::kill(pid_t(keeper->processId()), SIGKILL);
    ASSERT_TRUE(keeper->waitForFinished(30000));
    EXPECT_EQ(deliver(OutboxDelivery::Tries::Burst).Delivered, 2);
    deliver();
    EXPECT_EQ(sent(), (QStringList{"<A1/>", "<A2/>"}));
    EXPECT_TRUE(waiting().isEmpty());

    EXPECT_EQ(lockNotices(), 1);
    const QStringList logged = loggedDescriptions().filter(lockFile);
    ASSERT_EQ(logged.size(), 1) << loggedDescriptions().join('\n').toStdString();
    EXPECT_TRUE(logged.first().contains("Is a directory")) << logged.first().toStdString();
}

// Another program, while an entry is on its way to the service: it writes to the database, and it cannot
// take the entry. Its exit code says which of the two failed.
BRV_TEST_CHILD(writer_beside_a_send) {
    DbConnection db(args.value(0));
    if (!db.exec("insert into exclusions ([name]) values (?)", {QStringLiteral("BESIDE.TXT")}))
        return 2;
    return Outbox(db).Take(args.value(1).toLongLong()) ? 3 : 0;
}

// The service answers only seconds after each document, and the outbox's lock file cannot be used: while
// an entry is on its way, another program and another connection of this one write to the database as
// always, and the other program cannot take the entry. Each entry goes once, and what the answer settles is
// written after it.
TEST_F(OutboxDeliveryTest, ASlowAnswerWithoutTheLockFileKeepsNoOtherWriterWaiting) {
    ASSERT_TRUE(QDir().mkpath(OutboxLockPath(db->path())));
    const qint32 a = folder("/media/a");
    db->exec("insert into channels ([folderkey], [invitationlist]) values (?, ?)", {a, "a@x.t|S"});
    ContentIndexCommit commit;
    commit.Folders.push_back({a, false, false, false, QVariant("a@x.t|S")});
    gateway.on(112, GatewayReply::protocol().after(3000), TestGateway::Always);

    qint64 sending = 0;
    int besideExit = -1;
    bool wroteBeside = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, [&](const RecordedRequest& request) {
        if (request.command() != 112 || besideExit != -1)
            return;
        // The answer cannot come before these are done: the gateway answers on this thread.
        DbConnection other(db->path());
        wroteBeside = other.exec("insert into exclusions ([name]) values (?)", {QStringLiteral("OTHER.TXT")});
        const std::unique_ptr<QProcess> beside =
            startChild("writer_beside_a_send", {db->path(), QString::number(sending)});
        const bool ended = beside->waitForFinished(60000) && beside->exitStatus() == QProcess::NormalExit;
        besideExit = ended ? beside->exitCode() : -2;
    });

    QStringList documents;
    for (const OutboxDelivery::Tries tries : {OutboxDelivery::Tries::One, OutboxDelivery::Tries::Burst}) {
        const bool burst = tries == OutboxDelivery::Tries::Burst;
        SCOPED_TRACE(burst ? "a burst" : "one try");
        documents << (burst ? "<A2/>" : "<A1/>");
        QString error;
        sending = Outbox(*db).KeepDocument(a, documents.last(), burst ? ContentIndexCommit() : commit, error);
        ASSERT_NE(sending, 0) << error.toStdString();
        Outbox(*db).Release(sending);
        besideExit = -1;
        wroteBeside = false;
        db->exec("delete from exclusions where [name] in ('OTHER.TXT', 'BESIDE.TXT')");

        EXPECT_EQ(deliver(tries).Delivered, 1);
        EXPECT_TRUE(wroteBeside) << "another connection of this program waited for the answer";
        EXPECT_EQ(besideExit, 0) << "2: the other program could not write; 3: it took the entry";
        EXPECT_EQ(
            db->scalar("select count(*) from exclusions where [name] in ('OTHER.TXT', 'BESIDE.TXT')").toInt(),
            2);
        EXPECT_TRUE(waiting().isEmpty());
        EXPECT_FALSE(QFile::exists(OutboxAnsweredPath(db->path(), sending)));
    }
    deliver();
    EXPECT_EQ(sent(), documents);
    EXPECT_EQ(db->scalar("select [invitationlist] from channels where [folderkey]=?", {a}).toString(),
              "a@x.t");
}

// An entry that neither the lock file nor the database file can hold (a directory stands at the lock file's
// path, and the key lies beyond every place of the database file) is sent by nobody rather than perhaps by
// two: it waits, and the user is told why.
TEST_F(OutboxDeliveryTest, AnEntryNoFileCanHoldWaits) {
    ASSERT_TRUE(QDir().mkpath(OutboxLockPath(db->path())));
    const qint64 beyond = qint64(1) << 62;
    ASSERT_TRUE(
        db->exec("insert into outbox ([key], [folderkey], [kind], [created], [document], [entryid]) "
                 "values (?, ?, 1, ?, '<FAR/>', 'far')",
                 {beyond, folder("/media/far"), DbConnection::toDbTime(QDateTime::currentDateTimeUtc())}))
        << db->lastError().toStdString();

    const OutboxDelivery::Round round = deliver(OutboxDelivery::Tries::Burst);
    EXPECT_TRUE(round.HeldElsewhere);
    EXPECT_EQ(round.Delivered, 0);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(waiting(), QList<qint64>{beyond});
    EXPECT_EQ(lockNotices(), 1);
}

// What becomes of the outbox's lock file while another program holds an entry in it.
enum class LockFileFate { Removed, Replaced, ReplacedByAFolder };

class OutboxLockFileTest : public OutboxDeliveryTest, public ::testing::WithParamInterface<LockFileFate> {};

// The lock file goes, or another file or a folder takes its place, while another program holds an entry in
// it: this program, which opens the path only now, leaves the entry to its holder, and sends it once the
// holder has ended.
TEST_P(OutboxLockFileTest, AnEntryHeldInTheLockFileIsSentOnceWhateverBecomesOfTheFile) {
    const qint32 a = folder("/media/a");
    const std::unique_ptr<QProcess> keeper =
        startChild("outbox_keeper", {db->path(), QString::number(a), "<A1/>"});
    ASSERT_TRUE(keeper->waitForReadyRead(30000));
    const qint64 key = keeper->readLine().trimmed().toLongLong();
    ASSERT_NE(key, 0);

    const QString lockFile = OutboxLockPath(db->path());
    ASSERT_TRUE(QFile::remove(lockFile));
    if (GetParam() == LockFileFate::Replaced)
        TestEnvironment::writeFile(lockFile, "");
    if (GetParam() == LockFileFate::ReplacedByAFolder) {
        ASSERT_TRUE(QDir().mkdir(lockFile));
    }
    const OutboxDelivery::Round held = deliver();
    EXPECT_TRUE(held.HeldElsewhere);
    EXPECT_EQ(held.Delivered, 0);
    EXPECT_TRUE(sent().isEmpty()) << "sent while another program held it";
    EXPECT_FALSE(Outbox(*db).Take(key).has_value());

    ::kill(pid_t(keeper->processId()), SIGKILL);
    ASSERT_TRUE(keeper->waitForFinished(30000));
    EXPECT_EQ(deliver().Delivered, 1);
    deliver();
    EXPECT_EQ(sent(), QStringList{"<A1/>"});
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(lockNotices(), GetParam() == LockFileFate::ReplacedByAFolder ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Fates, OutboxLockFileTest,
                         ::testing::Values(LockFileFate::Removed, LockFileFate::Replaced,
                                           LockFileFate::ReplacedByAFolder),
                         [](const auto& info) {
                             switch (info.param) {
                             case LockFileFate::Removed:
                                 return "Removed";
                             case LockFileFate::Replaced:
                                 return "Replaced";
                             case LockFileFate::ReplacedByAFolder:
                                 return "ReplacedByAFolder";
                             }
                             return "";
                         });

// Another program takes an entry at the moment the outbox of an older database gets its entries' ids, here
// by this program finding the outbox without them: it finds the ids there, hears the service take the entry
// and is killed. Its mark names the entry as this program finds it, so the entry is settled unsent.
TEST_F(OutboxDeliveryTest, AnEntryTakenWhileTheOutboxGetsItsIdsGoesOnce) {
    ASSERT_TRUE(db->exec("DROP TABLE Outbox"));
    ASSERT_TRUE(
        db->exec("CREATE TABLE Outbox ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [FolderKey] LONG, "
                 "[Kind] LONG, [Created] DATETIME, [Document] LONGTEXT, [Settles] LONGTEXT, [Told] BIT)"));
    ASSERT_TRUE(
        db->exec("INSERT INTO Outbox ([FolderKey], [Kind], [Created], [Document]) VALUES (?, 1, ?, ?)",
                 {folder("/media/a"), DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), "<OLD/>"}));
    const qint64 key = waiting().value(0);
    ASSERT_NE(key, 0);

    // The other program takes the entry as soon as anything this program changes is there for others.
    struct Interleaving {
        QString database;
        qint64 key = 0;
        int commits = 0;
    } interleaving{db->path(), key};
    sqlite3* const handle = *static_cast<sqlite3* const*>(db->database().driver()->handle().constData());
    sqlite3_wal_hook(
        handle,
        [](void* context, sqlite3*, const char*, int) {
            auto& state = *static_cast<Interleaving*>(context);
            if (state.commits++ == 0)
                AnswerAndKill(state.database, state.key);
            return SQLITE_OK;
        },
        &interleaving);
    const bool upgraded = EnsureTable(*db, DbTable::Outbox);
    sqlite3_wal_autocheckpoint(handle, 1000); // SQLite's own checkpoints again, as they were
    ASSERT_TRUE(upgraded) << db->lastError().toStdString();
    ASSERT_GE(interleaving.commits, 1);
    ASSERT_TRUE(QFile::exists(markOf(key)));

    EXPECT_EQ(deliver().Delivered, 1);
    EXPECT_TRUE(sent().isEmpty()) << "sent again";
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_TRUE(toldOf(markOf(key)).isEmpty()) << loggedDescriptions().join('\n').toStdString();
}

// The mark of a program killed after the service took its entry: the next program settles the entry unsent.
TEST_F(OutboxDeliveryTest, TheMarkOfAKilledProgramSettlesItsEntryUnsent) {
    const qint64 key = keep(folder("/media/a"), "<A1/>");
    ASSERT_NO_FATAL_FAILURE(answerAndKill(key));
    EXPECT_EQ(deliver().Delivered, 1);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(markOf(key)));
    EXPECT_TRUE(toldOf(markOf(key)).isEmpty());
}

// A program was killed after the service took its entry, and the database was made anew: the new database's
// first entry has the same key, and goes to the service all the same.
TEST_F(OutboxDeliveryTest, AMarkLeftBeforeTheDatabaseWasMadeAnewIsNoAnswer) {
    const qint64 old = keep(folder("/media/a"), "<OLD/>");
    ASSERT_NO_FATAL_FAILURE(answerAndKill(old));
    const QString mark = markOf(old);
    const QString path = db->path();
    db.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QString error;
    db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    const qint64 fresh = keep(folder("/media/b"), "<NEW/>");
    ASSERT_EQ(fresh, old);

    EXPECT_EQ(deliver().Delivered, 1);
    EXPECT_EQ(sent(), QStringList{"<NEW/>"});
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_EQ(toldOf(mark).size(), 1) << loggedDescriptions().join('\n').toStdString();
}

// What stands at an entry's mark does not name the entry: the entry goes to the service all the same, and the
// error log says so once, however often the entry is taken.
TEST_F(OutboxDeliveryTest, AMarkThatDoesNotNameItsEntryIsToldOnceAndTheEntryGoes) {
    const struct {
        const char* what;
        std::function<void(qint64 key, const QString& mark)> make;
        bool removable;
    } cases[] = {
        {"an empty directory", [](qint64, const QString& mark) { ASSERT_TRUE(QDir().mkpath(mark)); }, true},
        {"a directory with a file in it",
         [](qint64, const QString& mark) {
             ASSERT_TRUE(QDir().mkpath(mark));
             TestEnvironment::writeFile(mark + "/kept", "x");
         },
         false},
        {"a pipe", [](qint64, const QString& mark) { ASSERT_EQ(::mkfifo(QFile::encodeName(mark), 0660), 0); },
         true},
        {"a link to the entry's own mark",
         [this](qint64 key, const QString& mark) {
             ASSERT_NO_FATAL_FAILURE(answerAndKill(key));
             ASSERT_TRUE(QFile::rename(mark, mark + ".aside"));
             ASSERT_TRUE(QFile::link(mark + ".aside", mark));
         },
         true},
        {"the mark of a program of an older build",
         [](qint64 key, const QString& mark) { TestEnvironment::writeFile(mark, QByteArray::number(key)); },
         true},
        // The other entry is settled unsent in the first round.
        {"the mark of another entry",
         [this](qint64, const QString& mark) {
             const qint64 other = keep(folder("/media/other"), "<OTHER/>");
             ASSERT_NO_FATAL_FAILURE(answerAndKill(other));
             ASSERT_TRUE(QFile::copy(markOf(other), mark));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString document = QStringLiteral("<CASE%1/>").arg(&c - cases);
        const qint64 key = keep(folder(QStringLiteral("/media/%1").arg(&c - cases)), document);
        const QString mark = markOf(key);
        ASSERT_NO_FATAL_FAILURE(c.make(key, mark));
        gateway.on(112, GatewayReply::errors({"Not now"}), 1);
        EXPECT_TRUE(deliver().Refused);
        EXPECT_EQ(deliver().Delivered, 1);
        EXPECT_EQ(sent().filter(document).size(), 2) << "refused once, then taken";
        EXPECT_TRUE(waiting().isEmpty());
        EXPECT_EQ(toldOf(mark).size(), 1) << loggedDescriptions().join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(mark), !c.removable);
    }
    EXPECT_TRUE(sent().filter("<OTHER/>").isEmpty());
}

// The lock file belongs to another account and this one may only read it: the entries still go by their
// locks, and nothing tells of a lock file that cannot be used.
TEST_F(OutboxDeliveryTest, ALockFileThisProgramMayOnlyReadIsUsedAsItIs) {
    const QString lockFile = OutboxLockPath(db->path());
    if (!MakeFileOfAnotherAccount(lockFile))
        GTEST_SKIP() << "only root gives a file to another account";
    const ModesApplyToRoot modes;
    const qint32 a = folder("/media/a");
    keep(a, "<A1/>");
    keep(a, "<A2/>");

    EXPECT_EQ(deliver().Delivered, 2);
    deliver();
    EXPECT_EQ(sent(), (QStringList{"<A1/>", "<A2/>"}));
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(lockNotices(), 0);
    EXPECT_TRUE(loggedDescriptions().filter(lockFile).isEmpty())
        << loggedDescriptions().join('\n').toStdString();
}

// Forty entries of as many channels wait, and another program holds the database's write lock, so each
// entry the service takes waits a while to be settled. A quit asked while the first is under way is heard
// before the next.
TEST_F(OutboxDeliveryTest, AQuitIsHeardBeforeTheNextEntry) {
    for (int i = 0; i < 40; ++i)
        keep(folder(QStringLiteral("/media/%1").arg(i)), QStringLiteral("<F%1/>").arg(i));
    DbConnection other(db->path());
    DbConnection::Transaction writer(other);
    ASSERT_TRUE(writer.isActive());

    OutboxDelivery delivery(*connect, *db, OutboxDelivery::Tries::One);
    int tried = 0;
    delivery.setTurns([&](qint64) {
        // The quit comes over the bus while this entry is under way.
        if (++tried == 1)
            QTimer::singleShot(0, [&] { connect->Cancel(); });
        return std::optional(OutboxDelivery::Tries::One);
    });
    const OutboxDelivery::Round round = delivery.Deliver();
    EXPECT_EQ(tried, 1) << "entries tried once the quit was asked";
    EXPECT_TRUE(round.NoAnswer);
    EXPECT_EQ(round.Delivered, 0);
    EXPECT_EQ(waiting().size(), 40);
}

} // namespace
} // namespace brv::test
