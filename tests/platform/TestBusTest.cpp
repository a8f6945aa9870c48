#include "TestBus.h"

#include "BusService.h"
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace brv;

namespace {

const QString kName = QStringLiteral("brv_test.beside");
const QString kLeftVariable = QString::fromLatin1(test::TestBus::kLeftVariable);
const QString kAddressVariable = QStringLiteral("DBUS_SESSION_BUS_ADDRESS");

// Runs the child role in a process that starts as the test runner starts a test, with the environment given.
int runAsATest(const QProcessEnvironment& environment, const QStringList& args) {
    const auto process = test::startChild("finds_name", args, environment);
    if (!process->waitForFinished(60000))
        return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

} // namespace

BRV_TEST_CHILD(finds_name) {
    return BusService::hasOwner(args.value(0)) ? 1 : 0;
}

TEST(TestBus, ATestStartedOnAnotherTestsBusFindsNoneOfItsNames) {
    ASSERT_TRUE(BusService::claim(kName));
    // The bus this test runs on stands for the one bus of a whole run.
    QProcessEnvironment run = QProcessEnvironment::systemEnvironment();
    run.remove(kLeftVariable);
    EXPECT_EQ(runAsATest(run, {kName}), 0) << "a test beside this one found its name";
    BusService::release(kName);
}

TEST(TestBus, ATestThatStillRunsOnTheBusItLeftRefusesToRun) {
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    const QString address = own.value(kAddressVariable);
    ASSERT_FALSE(address.isEmpty());
    struct Case {
        const char* what;
        QString left;
        QString address;
    };
    for (const Case& c :
         {Case{"on the bus it left", address, address}, Case{"with no bus at all", address, {}}}) {
        QProcessEnvironment environment = own;
        environment.insert(kLeftVariable, c.left);
        if (c.address.isEmpty())
            environment.remove(kAddressVariable);
        EXPECT_NE(runAsATest(environment, {kName}), 0) << c.what;
    }
}
