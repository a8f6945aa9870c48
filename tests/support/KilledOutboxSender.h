#pragma once

#include "ChildProcess.h"
#include "store/Database.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"

#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

// Another program takes an entry of the outbox, hears the service take it and is killed before the database
// lets it settle the entry: it leaves the mark of the answer beside the database. Included by one file of
// each test program that uses it.
BRV_TEST_CHILD(outbox_answered_then_killed) {
    brv::DbConnection db(args.value(0));
    brv::Outbox outbox(db);
    const std::optional<brv::Outbox::Claim> claim = outbox.Take(args.value(1).toLongLong());
    QString error;
    if (!claim || !outbox.MarkAnswered(claim->Entry, error))
        return 1;
    ::raise(SIGKILL);
    return 1;
}

namespace brv::test {

inline void AnswerAndKill(const QString& databasePath, qint64 key) {
    const std::unique_ptr<QProcess> sender =
        startChild("outbox_answered_then_killed", {databasePath, QString::number(key)});
    // A child started on a busy machine may take long to open the database.
    ASSERT_TRUE(sender->waitForFinished(120000));
    ASSERT_EQ(sender->exitStatus(), QProcess::CrashExit) << "ended by itself with " << sender->exitCode();
    ASSERT_TRUE(QFileInfo(OutboxAnsweredPath(databasePath, key)).isFile());
}

} // namespace brv::test
