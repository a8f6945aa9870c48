#pragma once

#include "AccountEntries.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TrayContext.h"
#include "UrlOpener.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDBusConnection>
#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace brv::test {

// The tray program run in this process on the private bus: installed settings naming the test gateway, a
// program folder of its own that holds no other program (so nothing is started from it), and the browser
// replaced by a list of the addresses opened.
// Signed in, Users row 1 holds an account: the start goes to the status window without the sign-in.
class TrayProgramTest : public ::testing::Test {
protected:
    explicit TrayProgramTest(bool signedIn = false) : m_signedIn(signedIn) {}

    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(gateway.listen());
        env.writeInstalledSettings(gateway.url());
        ProgramFolder::setPath(programFolder());
        QDir().mkpath(programFolder());
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        if (m_signedIn)
            storeAccount();
    }
    void TearDown() override {
        UrlOpener::setHandler({});
        ProgramFolder::setPath({});
    }

    QString programFolder() const { return env.path(QStringLiteral("program")); }
    // The fixture's set-up went through: a derived one goes on with its own.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    void storeAccount(const QString& email = QStringLiteral("ann@example.test"),
                      const QString& password = QStringLiteral("pw")) {
        TrayContext context;
        QString error;
        context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(context.Conn) << error.toStdString();
        ASSERT_TRUE(SaveUser(context, email, password, {}, {}));
    }

    TestEnvironment env;
    TestGateway gateway;
    QStringList opened;

private:
    bool m_signedIn;
};

} // namespace brv::test
