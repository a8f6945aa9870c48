#pragma once

#include "GatewayProtocol.h"
#include "PortHold.h"
#include "RetryPause.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cConnect.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

inline QList<qint32> codes(const QList<cCommError>& errors) {
    QList<qint32> result;
    for (const cCommError& error : errors)
        result << error.code;
    return result;
}

// Session wrappers against the test gateway, in a fresh environment with its shared database; the pauses
// between the tries of a send are stepped, not waited for, each noted with the requests sent before it, and
// the wrappers pace their openings by the stepped clock now.
class cConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.listen());
        QString error;
        db = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(db) << error.toStdString();
    }

    std::unique_ptr<cConnect> wrapper(const cConnect::Style& style, TestGateway& server) {
        auto connect = std::make_unique<cConnect>(style);
        connect->UserName = QStringLiteral("a@b.test");
        connect->Password = QStringLiteral("pw");
        connect->GatewayURL = server.url();
        connect->ClientGUID = QStringLiteral("GUID7");
        connect->ClientMachineName = QStringLiteral("desk");
        connect->Interval = 500;
        connect->Comm.PollURL = server.url(QStringLiteral("/brv/poll.asp"));
        connect->openingPace().setClock([this] { return now; });
        return connect;
    }
    std::unique_ptr<cConnect> wrapper(const cConnect::Style& style) { return wrapper(style, gateway); }

    QStringList loggedDescriptions() {
        QStringList descriptions;
        QSqlQuery rows = db->query(QStringLiteral("SELECT [description] FROM ErrorLog"));
        while (rows.next())
            descriptions << rows.value(0).toString();
        return descriptions;
    }

    struct Pause {
        std::chrono::milliseconds time;
        qsizetype requestsBefore;
    };

    TestEnvironment env;
    TimerClockOverride clock{[] { return QTime(10, 0, 0); }};
    TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    QList<Pause> pauses;
    std::chrono::milliseconds now{0};
    RetryPause::Override steppedPauses{[this](std::chrono::milliseconds time) {
        pauses.append({time, gateway.requests().size()});
    }};
};

} // namespace brv::test
