/*
 * Starts several programs at once against one shared data folder and checks that the database they
 * open, upgrade and write into comes out whole, complete and with each starter's row. It also
 * checks how files are shared: the schema lock, files that already exist, a leftover write-ahead
 * log, file modes and the install script. Child bodies are declared with BRV_TEST_CHILD and
 * launched by test::startChild. Each starter blocks SIGUSR1 and then writes one ready byte, so the
 * parent can wait for every byte before it signals them all together. Each test has its own
 * TestEnvironment, and the race test points BRV_COMMON_APPDATA at a fresh folder for each round.
 */
#include "ChildProcess.h"
#include "FileLock.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cLog.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brv;

namespace {

// Read and write for owner and group, nothing for others: octal 0660, the mode the permission
// tests expect on every database file.
constexpr QFileDevice::Permissions kGroupShared =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;

mode_t modeOf(const QString& path) {
    struct stat st {};
    // lstat reports a symbolic link as itself, not as its target. The 07777 mask keeps the
    // permission, setuid, setgid and sticky bits and drops the file type. A path that does not
    // exist gives 0, which fails any comparison with 0660.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process's umask for as long as it lives.
class ScopedUmask {
public:
    // umask returns the mask it replaces, which is kept and put back by the destructor, so later
    // tests see the process's usual mask.
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// A file as an earlier version left it: some columns and tables missing, an obsolete table still there.
void writeOldFile(const QString& publicPath) {
    // The folder has to exist before a connection can create the file in it.
    QDir().mkpath(publicPath);
    // ASSERT_TRUE inside this void helper returns only from the helper. The caller carries on,
    // with the failure still recorded.
    DbConnection old(DatabasePath(publicPath), DbConnection::OpenMode::Create);
    for (const char* sql : {
             "CREATE TABLE Files ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [FolderKey] LONG, [Path] "
             "LONGTEXT)",
             "CREATE TABLE Folders ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [Folder] LONGTEXT)",
             "CREATE TABLE Exclusions ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [name] TEXT(255))",
             "CREATE TABLE Users ([key] INTEGER PRIMARY KEY AUTOINCREMENT, [username] TEXT(50))",
             "CREATE TABLE upload ([key] INTEGER PRIMARY KEY AUTOINCREMENT)",
         })
        ASSERT_TRUE(old.exec(sql)) << old.lastError().toStdString();
}

// Picked by round % 3: round 0 is Missing, round 1 Old, round 2 Current, round 3 Missing again.
// Over 30 rounds each state is met 10 times.
enum class StartingFile { Missing, Old, Current };

// Blocks the signal and says so, then waits for it: starters released by it meet the file at the same moment.
bool waitForTheStart() {
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    int signal = 0;
    QFile out;
    // SIGUSR1 is blocked before the ready byte goes out. A signal sent between the write and
    // sigwait then stays pending instead of taking its default action, which would end the
    // process. The && chain stops at the first step that fails and returns false.
    return ::sigprocmask(SIG_BLOCK, &go, nullptr) == 0 && out.open(stdout, QIODevice::WriteOnly) &&
           out.write("r") == 1 && out.flush() && ::sigwait(&go, &signal) == 0;
}

// Opens and upgrades the database as the tray program's start does, then leaves a row of its own, which a
// database deleted or replaced by another starter would lose.
BRV_TEST_CHILD(tray_starter) {
    // Exit codes 1 to 4 tell apart the step that failed; the parent expects 0 from each child.
    if (!waitForTheStart())
        return 1;
    QString error;
    auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
    if (!db) {
        qWarning() << "open:" << error;
        return 2;
    }
    if (!UpgradeDatabase(*db)) {
        qWarning() << "upgrade:" << db->lastError();
        return 3;
    }
    // The process id keeps the rows apart. The parent expects exactly one RunningPIDs row per tray
    // starter, which a database replaced under a starter would lose.
    if (!db->exec("INSERT INTO RunningPIDs ([PID]) VALUES (?)", {QCoreApplication::applicationPid()}))
        return 4;
    return 0;
}

// Records an error as every other program's start may, on a database it finds and never creates.
BRV_TEST_CHILD(log_starter) {
    if (!waitForTheStart())
        return 1;
    // Init and OpenLog come before WriteError. The parent only requires ErrorLog's count total to
    // be at most the number of log starters, so a logger that found no database yet and wrote
    // nothing still passes.
    cLog log;
    log.Init();
    log.OpenLog();
    log.WriteError(1, "starter", "started");
    return 0;
}

// Holds the schema lock until killed.
BRV_TEST_CHILD(lock_holder) {
    // args.value(0) is the public folder passed by the parent. The 10-second wait covers a lock
    // that something else still holds.
    FileLock lock(DatabaseLockPath(DatabasePath(args.value(0))), kGroupShared);
    if (!lock.lock(std::chrono::seconds(10)))
        return 1;
    QFile out;
    // "locked\n" is 7 bytes. The parent reads this line before it tries the lock itself.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write("locked\n") != 7 || !out.flush())
        return 2;
    QFile in;
    // Reading stdin to its end blocks until the parent kills the process or closes its input, so
    // the lock stays held until then.
    if (in.open(stdin, QIODevice::ReadOnly))
        in.readAll();
    return 0;
}

class DatabaseSharingTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
};

} // namespace

TEST_F(DatabaseSharingTest, ProgramsStartingTogetherNeverLoseOrHalfMakeTheDatabase) {
    constexpr int kRounds = 30;
    constexpr int kTrayStarters = 4;
    constexpr int kLogStarters = 2;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round gets a public folder of its own, so files from earlier rounds never take
        // part.
        qputenv("BRV_COMMON_APPDATA", env.path(QStringLiteral("round%1").arg(round)).toUtf8());
        const QString publicPath = cWorkFolder().PublicPath();
        const auto starting = StartingFile(round % 3);
        if (starting == StartingFile::Old)
            writeOldFile(publicPath);
        // The parent's connection goes out of scope at the end of this block, so it is closed
        // before any starter runs.
        if (starting == StartingFile::Current) {
            QString error;
            auto db = OpenDatabase(publicPath, error);
            ASSERT_TRUE(db && UpgradeDatabase(*db)) << error.toStdString();
        }

        std::vector<std::unique_ptr<QProcess>> starters;
        for (int i = 0; i < kTrayStarters + kLogStarters; ++i)
            starters.push_back(test::startChild(i < kTrayStarters ? "tray_starter" : "log_starter", {}));
        // Every starter must report ready before any signal goes out. Then all of them sit in
        // sigwait, and the signals release them almost together.
        for (auto& p : starters)
            ASSERT_TRUE(p->waitForReadyRead(30000));
        for (auto& p : starters)
            ASSERT_EQ(::kill(pid_t(p->processId()), SIGUSR1), 0);
        for (auto& p : starters) {
            // A child that crashed or returned nonzero fails the round, but the remaining children
            // and the file are still checked.
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
        }

        DbConnection db(DatabasePath(publicPath));
        ASSERT_TRUE(db.isOpen()) << db.lastError().toStdString();
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
        for (const char* table : {"ErrorLog", "Files", "Folders", "Channels", "Exclusions", "Users",
                                  "Uploads", "RunningPIDs", "Messages"})
            EXPECT_TRUE(TableExists(db, table)) << table;
        // upload is the obsolete table from writeOldFile. It must be gone after any mix of
        // concurrent upgrades.
        EXPECT_FALSE(TableExists(db, "upload"));
        EXPECT_EQ(db.scalar("SELECT count(*) FROM RunningPIDs").toInt(), kTrayStarters);
        EXPECT_LE(db.scalar("SELECT sum([count]) FROM ErrorLog").toInt(), kLogStarters);
        // Four tray starters upgrade at once, yet exactly one type 2 exclusion row may exist. A
        // duplicate from two upgrades fails here. The same holds for the single index on Files
        // below.
        EXPECT_EQ(db.scalar("SELECT count(*) FROM Exclusions WHERE [type] = 2").toInt(), 1);
        // In Old rounds the existing Users table gets no default row, so 0 is expected there and 1
        // otherwise.
        EXPECT_EQ(db.scalar("SELECT count(*) FROM Users").toInt(), starting == StartingFile::Old ? 0 : 1);
        EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Files'")
                      .toInt(),
                  1);
        // Nothing is left of the starters' work but the database, its companions and the lock file.
        const QStringList names = QDir(publicPath).entryList(QDir::Files | QDir::Hidden);
        // Any temporary, journal or copied file that a starter left behind fails the round.
        for (const QString& name : names)
            EXPECT_TRUE(QStringList({"brv.mdb", "brv.mdb-wal", "brv.mdb-shm", "brv.mdb.lock"}).contains(name))
                << name.toStdString();
    }
}

TEST_F(DatabaseSharingTest, ALockHolderThatDiedLeavesNoStaleLock) {
    const QString publicPath = env.path("common/Brisvane/Data");
    QDir().mkpath(publicPath);
    auto holder = test::startChild("lock_holder", {publicPath});
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    // The lock is known to be held only once the child has written this line.
    ASSERT_EQ(holder->readLine().trimmed(), "locked");

    // While it lives, the creation waits for it and gives up at the end of its wait.
    FileLock blocked(DatabaseLockPath(DatabasePath(publicPath)), kGroupShared);
    // 100 ms is well within the holder's lifetime. The lock must fail and errorString must say
    // why.
    EXPECT_FALSE(blocked.lock(std::chrono::milliseconds(100)));
    EXPECT_FALSE(blocked.errorString().isEmpty());

    // On Unix, QProcess::kill sends SIGKILL, so the holder ends without unlocking or cleaning up.
    // Opening afterwards must still get the lock.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished());
    QString error;
    auto db = OpenDatabase(publicPath, error);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_TRUE(UpgradeDatabase(*db)) << db->lastError().toStdString();
    EXPECT_TRUE(TableExists(*db, "Messages"));
}

TEST_F(DatabaseSharingTest, AnExistingDatabaseIsNeverReplaced) {
    const QString publicPath = env.path("common/Brisvane/Data");
    writeOldFile(publicPath);
    // A template must not take the place of a file that exists.
    const QString programDir = env.path("program");
    {
        QDir().mkpath(programDir);
        DbConnection tmpl(programDir + "/brv.mdb", DbConnection::OpenMode::Create);
        // The template gets the full current schema, so seeing the old tables afterwards proves
        // the existing file was kept.
        ASSERT_TRUE(CreateDatabase(tmpl));
    }
    // The template is looked up through ProgramFolder for this one open only. Resetting it to an
    // empty path keeps other tests from seeing the test folder.
    ProgramFolder::setPath(programDir);
    QString error;
    auto db = OpenDatabase(publicPath, error);
    ProgramFolder::setPath({});
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_TRUE(TableExists(*db, "upload"));
    EXPECT_FALSE(TableExists(*db, "Messages"));
    // Creation over it adds only what is missing and leaves the rows of the tables it found.
    ASSERT_TRUE(db->exec("INSERT INTO Users ([username]) VALUES ('someone')"));
    // The Users row stays and Exclusions remains empty, so default rows are not added to tables
    // that already existed.
    ASSERT_TRUE(CreateDatabase(*db)) << db->lastError().toStdString();
    EXPECT_TRUE(TableExists(*db, "Messages"));
    EXPECT_EQ(db->scalar("SELECT group_concat([username]) FROM Users").toString(), "someone");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Exclusions").toInt(), 0);
}

TEST_F(DatabaseSharingTest, LeftoversOfADeletedDatabaseAreNotReplayedIntoANewOne) {
    const QString publicPath = env.path("common/Brisvane/Data");
    const QString path = DatabasePath(publicPath);
    {
        QString error;
        auto db = OpenDatabase(publicPath, error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->exec("INSERT INTO Folders ([Folder]) VALUES ('/gone')"));
        // Its log is copied while still full, as a file deleted under a running program leaves it.
        ASSERT_TRUE(QFile::copy(path + "-wal", path + ".kept-wal"));
    }
    // Deleting the database and putting the full log back under its -wal name leaves a log with no
    // file of its own beside a path where a new file will be made.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + ".kept-wal", path + "-wal"));

    QString error;
    auto db = OpenDatabase(publicPath, error);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Folders").toInt(), 0);
    // 8 is the number of default exclusion rows a new file gets, which shows the file was made
    // afresh rather than from the log.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Exclusions").toInt(), 8);
}

TEST_F(DatabaseSharingTest, DatabaseFilesAreGroupWritableWhateverTheUmask) {
    // A plain create with mode 0666 would give 0644 under 0022, 0600 under 0077 and 0664 under
    // 0002. Each must still end at exactly 0660.
    for (const mode_t mask : {mode_t(0022), mode_t(0077), mode_t(0002)}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        // The folder is named after the mask in octal, e.g. "mask22" for 0022.
        const QString publicPath = env.path(QStringLiteral("mask%1").arg(mask, 0, 8));
        QString error;
        auto db = OpenDatabase(publicPath, error);
        ASSERT_TRUE(db) << error.toStdString();
        // The write makes the -wal and -shm files exist before their modes are read.
        ASSERT_TRUE(db->exec("INSERT INTO Folders ([Folder]) VALUES ('/media')"));
        const QString path = db->path();
        for (const QString& file : {path, path + "-wal", path + "-shm", DatabaseLockPath(path)})
            EXPECT_EQ(modeOf(file), mode_t(0660)) << file.toStdString();
    }
}

TEST_F(DatabaseSharingTest, ACopiedTemplateIsGroupWritable) {
    const QString programDir = env.path("program");
    {
        QDir().mkpath(programDir);
        DbConnection tmpl(programDir + "/brv.mdb", DbConnection::OpenMode::Create);
        ASSERT_TRUE(tmpl.exec(CreateTableStatement(DbTable::Users)));
    }
    // The template is left at 0444. The copy must still come out as 0660 and accept a write.
    ASSERT_TRUE(QFile::setPermissions(
        programDir + "/brv.mdb", QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ProgramFolder::setPath(programDir);
    QString error;
    auto db = OpenDatabase(env.path("common/Brisvane/Data"), error);
    ProgramFolder::setPath({});
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_EQ(modeOf(db->path()), mode_t(0660));
    EXPECT_TRUE(db->exec("INSERT INTO Users ([username]) VALUES ('x')")) << db->lastError().toStdString();
}

TEST_F(DatabaseSharingTest, InstallMakesTheDataFolderTheGroupsOnly) {
    const QString script = QStringLiteral(BRV_SOURCE_DIR "/install/install-data-folder.sh");
    ASSERT_TRUE(QFile::exists(script));
    // The user's own group and the user, who is in it already: the script changes no account here.
    const passwd* user = ::getpwuid(::geteuid());
    const group* primary = ::getgrgid(::getegid());
    ASSERT_TRUE(user && primary);

    // What an earlier installation left: a folder open to all, a database readable by all, a planted link.
    const QString data = env.path("common/Brisvane/Data");
    QDir().mkpath(data);
    // 01777: a sticky folder that anyone can write to, as the script may find it.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 01777), 0);
    test::TestEnvironment::writeFile(data + "/brv.mdb", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/brv.mdb").constData(), 0666), 0);
    const QString elsewhere = env.path("elsewhere");
    test::TestEnvironment::writeFile(elsewhere, "not the program's");
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
    // A link planted where the database's log would go, pointing at a file outside the folder.
    ASSERT_TRUE(QFile::link(elsewhere, data + "/brv.mdb-wal"));

    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRV_COMMON_APPDATA", env.path("common"));
    environment.insert("BRV_GROUP", QString::fromLocal8Bit(primary->gr_name));
    install.setProcessEnvironment(environment);
    // The script is given the user's name; BRV_GROUP and BRV_COMMON_APPDATA in its environment
    // choose the group and the folder.
    install.start("bash", {script, QString::fromLocal8Bit(user->pw_name)});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &st), 0);
    // 02770: setgid so new files take the folder's group, full access for owner and group, nothing
    // for others.
    EXPECT_EQ(st.st_mode & 07777, mode_t(02770));
    EXPECT_EQ(st.st_gid, primary->gr_gid);
    EXPECT_EQ(modeOf(data + "/brv.mdb"), mode_t(0660));
    // modeOf reads the target itself, a regular file. Its 0644 shows the script did not change the
    // mode through the link.
    EXPECT_EQ(modeOf(elsewhere), mode_t(0644));
}
