/*
 * Tests the registry of running process ids in the runningpids table, and the check of whether a
 * process id belongs to this system's own programs. The registry test reads rows in [key] order to
 * see insertion order; the ownership test compares a child of this test program against unrelated
 * processes and against a changed program folder.
 */
#include "ChildProcess.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/BRV_Tx_PID.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;

namespace {

class ProcessRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
    }

    QList<qint64> listed() {
        QList<qint64> pids;
        QSqlQuery q = db->query("select pid from runningpids order by [key]");
        while (q.next())
            pids << q.value(0).toLongLong();
        return pids;
    }

    test::TestEnvironment env;
    std::unique_ptr<DbConnection> db;
};

} // namespace

// Stays until its input is closed.
BRV_TEST_CHILD(registry_waiter) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    in.readAll();
    return 0;
}

TEST_F(ProcessRegistryTest, RegisterAndUnregister) {
    ASSERT_TRUE(RegisterPID(*db, 4711));
    ASSERT_TRUE(RegisterPID(*db, 4711));
    ASSERT_TRUE(RegisterPID(*db, 815));
    ASSERT_TRUE(RegisterPID(*db, 0));
    // Registering 4711 twice leaves one row, and pid 0 is stored like any other.
    EXPECT_EQ(listed(), (QList<qint64>{4711, 815, 0}));

    // A duplicate row is written directly; a single UnregisterPID then removes both 815 rows.
    ASSERT_TRUE(db->exec("insert into runningpids (pid) values (?)", {815}));
    EXPECT_TRUE(UnregisterPID(*db, 815));
    EXPECT_EQ(listed(), (QList<qint64>{4711, 0}));
    EXPECT_TRUE(UnregisterPID(*db, 0));
    // Unregistering 0 reports success, yet its row stays.
    EXPECT_EQ(listed(), (QList<qint64>{4711, 0}));
    EXPECT_TRUE(UnregisterPID(*db, 4711));
    EXPECT_TRUE(UnregisterPID(*db, 4711));
    EXPECT_EQ(listed(), (QList<qint64>{0}));

    ASSERT_TRUE(db->exec("drop table runningpids"));
    EXPECT_FALSE(RegisterPID(*db, 4711));
    EXPECT_FALSE(UnregisterPID(*db, 4711));
}

TEST_F(ProcessRegistryTest, OnlyTheSystemsOwnProgramsMayBeEnded) {
    EXPECT_TRUE(IsOwnProgramProcess(QCoreApplication::applicationPid()));
    auto child = test::startChild("registry_waiter", {});
    ASSERT_TRUE(child->waitForStarted());
    EXPECT_TRUE(IsOwnProgramProcess(child->processId()));
    child->closeWriteChannel();
    ASSERT_TRUE(child->waitForFinished());

    for (const qint64 pid : {qint64(getppid()), qint64(1), qint64(0), qint64(-4), qint64(0x7ffffff0)}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(IsOwnProgramProcess(pid));
    }

    // Pointing the program folder elsewhere means even this process no longer counts as its own;
    // resetting it afterwards keeps later tests unaffected.
    ProgramFolder::setPath(env.root());
    EXPECT_FALSE(IsOwnProgramProcess(QCoreApplication::applicationPid()));
    ProgramFolder::setPath({});
}
