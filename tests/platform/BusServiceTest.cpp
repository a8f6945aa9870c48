/*
 * Checks that BusService starts a server at most once, publishes an object under a bus name that
 * clients can then call, and builds window names from titles. The server is this same test
 * executable: ensureStarted runs the application's own path with arguments that name the
 * echo_server child. The bus tests skip when there is no session bus.
 */
#include "BusService.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>

using namespace brv;

namespace {

const QString kName = QStringLiteral("brv_test.echo");

class Echo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_test.echo")
    Q_PROPERTY(int Status READ Status)
public:
    int Status() const { return 7; }
public Q_SLOTS:
    QString Twice(const QString& text) { return text + text; }
    void Quit() { QCoreApplication::quit(); }
};

} // namespace

BRV_TEST_CHILD(echo_server) {
    Echo echo;
    // Exit code 2 marks a child that could not take the name.
    if (!BusService::publish(kName, &echo))
        return 2;
    return QCoreApplication::exec();
}

TEST(BusService, StartsTheServerOnceAndCallsItsMembers) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // A server left over from an earlier run would own the name and fail this precondition.
    ASSERT_FALSE(BusService::hasOwner(kName));
    const QStringList args{"--brv-child", "echo_server"};
    ASSERT_TRUE(BusService::ensureStarted(kName, QCoreApplication::applicationFilePath(), args, 10000));
    const qint64 pid = BusService::ownerPid(kName);
    EXPECT_GT(pid, 0);
    EXPECT_NE(pid, QCoreApplication::applicationPid());
    // A second start finds the running server and starts nothing.
    ASSERT_TRUE(BusService::ensureStarted(kName, "/nonexistent/program", {}, 1000));
    EXPECT_EQ(BusService::ownerPid(kName), pid);

    QDBusInterface echo(kName, BusService::objectPath(), kName);
    ASSERT_TRUE(echo.isValid());
    const QDBusReply<QString> twice = echo.call("Twice", "ab");
    EXPECT_EQ(twice.value(), "abab");
    EXPECT_EQ(echo.property("Status").toInt(), 7);

    // The name cannot be taken twice.
    Echo second;
    QString error;
    EXPECT_FALSE(BusService::publish(kName, &second, &error));
    EXPECT_FALSE(error.isEmpty());

    echo.call("Quit");
    // Quit ends the child's event loop, which drops its name; waiting here leaves the bus clean
    // for later runs.
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kName); }, 5000));
}

TEST(BusService, MissingProgramIsReported) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    EXPECT_FALSE(BusService::ensureStarted("brv_test.nobody", "/nonexistent/program", {}, 500));
}

TEST(BusService, WindowNameFromTheTitle) {
    // Spaces, the hyphen and the é each become one underscore, so "Wizard é" ends in "Wizard__";
    // an empty title gives the prefix alone.
    const std::pair<QString, QString> cases[] = {
        {"Brisvane Transmitter", "brv.window.Brisvane_Transmitter"},
        {"Brisvane My Channels Console", "brv.window.Brisvane_My_Channels_Console"},
        {"New-Media Wizard \u00e9", "brv.window.New_Media_Wizard__"},
        {"", "brv.window."},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(BusService::windowName(title), name) << title.toStdString();
}

#include "BusServiceTest.moc"
