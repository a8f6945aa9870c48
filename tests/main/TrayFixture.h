#pragma once

#include "ServicePages.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TrayContext.h"
#include "UrlOpener.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace brv::test {

// A tray program's context in a fresh environment: installed settings naming the test gateway, a new shared
// database, and the browser replaced by a list of the addresses opened.
class TrayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.listen());
        env.writeInstalledSettings(gateway.url());
        context.Settings = TraySettings::Load();
        context.Identity = {QStringLiteral("11111111222233334444555555555555"), QStringLiteral("pc-7")};
        QString error;
        context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
        ASSERT_TRUE(context.Conn) << error.toStdString();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override { UrlOpener::setHandler({}); }

    // The one request that reached the page.
    RecordedRequest only(const QByteArray& path) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : gateway.requests()) {
            if (request.path() == path)
                found << request;
        }
        EXPECT_EQ(found.size(), 1) << path.constData();
        return found.value(0);
    }

    TestEnvironment env;
    TestGateway gateway;
    TrayContext context;
    ServicePages pages{context};
    QStringList opened;
};

} // namespace brv::test
