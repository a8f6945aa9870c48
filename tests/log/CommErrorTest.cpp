/*
 * Writes two cCommError records twice each and reads ErrorLog back on its own connection, checking
 * that each repeat folds into the newest row with a count of 2. The expected rows fix the stored
 * code and source these values become, an empty name, and a record with no description stored as
 * empty text.
 */
#include "TestEnvironment.h"
#include "cCommError.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <gtest/gtest.h>

using namespace brv;

TEST(CommErrorTest, RecordIsWrittenWithItsCodeSourceAndDescription) {
    test::TestEnvironment env;
    cWorkFolder folders;
    QString error;
    auto db = OpenDatabase(folders.PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();

    cCommError reply;
    reply.code = CommErrReply;
    reply.Source = LogSourceDetector;
    reply.Description = "<root><error name=\"poll\">refused</error></root>";
    reply.ErrDate = QDateTime::currentDateTime();
    reply.WriteError();
    reply.WriteError();
    cCommError empty;
    empty.code = CommErrSession;
    empty.Source = LogSourceWizard;
    empty.WriteError();
    empty.WriteError();

    QStringList rows;
    QSqlQuery q =
        db->query("SELECT [code], [source], [name], [description], [count] FROM ErrorLog ORDER BY [key]");
    while (q.next())
        rows << QStringLiteral("%1 %2 '%3' '%4' %5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString());
    EXPECT_EQ(rows, QStringList(
                        {"9 3 '' '<root><error name=\"poll\">refused</error></root>' 2", "1014 4 '' '' 2"}));
}
