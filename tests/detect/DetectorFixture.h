#pragma once

#include "Detector.h"
#include "RetryPause.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace brv::test {

constexpr int kIndexUpdate = 112;

// The document of an index update as it was posted.
inline QString documentOf(const RecordedRequest& request) {
    QByteArray body = request.body;
    if (!body.startsWith("content="))
        return {};
    body = body.mid(8).replace('+', ' ');
    return QUrl::fromPercentEncoding(body);
}

// The installation the detector tests run in: settings that point at the listening gateway, the shared
// database, and the netcast folder media as key 1.
inline void prepareInstallation(TestEnvironment& env, TestGateway& gateway, std::unique_ptr<DbConnection>& db,
                                const QString& media) {
    ASSERT_TRUE(gateway.listen());
    env.writeInstalledSettings(gateway.url());
    QString error;
    db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    QDir().mkpath(media);
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media}));
}

// A detector against the test gateway, with one netcast folder "media" (key 1) and an alerting exclusion
// rule for "*.BAD". Sends go out 150 ms after the last change; failed sends are tried again after 100 ms,
// then later up to 400 ms. The tries within one send follow each other without a pause.
class DetectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        prepareInstallation(env, gateway, db, media);
        ASSERT_TRUE(db->exec("insert into exclusions ([name], [type], [alert]) values ('*.BAD', 0, 1)"));
    }

    void start(Detector& d) {
        d.setSendDelay(150);
        d.setRetryDelays(100, 400);
        QString error;
        ASSERT_TRUE(d.StartD(&error)) << error.toStdString();
        d.setCommStatus(1);
    }

    // Another netcast folder, made on the disk and given the next Folders key.
    QString addFolder(const QString& name) {
        const QString folder = env.path(name);
        QDir().mkpath(folder);
        EXPECT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {folder}));
        return folder;
    }

    // Lets the detector run until the test holds.
    static bool until(const std::function<bool()>& test, int ms = 5000) { return QTest::qWaitFor(test, ms); }
    // The same, the clock of a detector given steppedClock() a second further at each look.
    bool untilStepping(const std::function<bool()>& test, int ms = 5000) {
        return until(
            [&] {
                now += std::chrono::seconds(1);
                return test();
            },
            ms);
    }
    // The time now, for a detector's rests and pauses (setRestClock); tests step it.
    std::function<std::chrono::milliseconds()> steppedClock() {
        return [this] { return now; };
    }

    QVariant fileColumn(const QString& name, const char* column) {
        return db->scalar(QStringLiteral("select [%1] from files where [Filename]=?").arg(column), {name});
    }

    // Waits for the next index update and returns its document.
    QString nextIndex() {
        const qsizetype seen = sent;
        if (!until([&] { return gateway.requestsFor(kIndexUpdate).size() > seen; }))
            return {};
        ++sent;
        return documentOf(gateway.requestsFor(kIndexUpdate)[seen]);
    }

    TestEnvironment env;
    const RetryPause::Override quickTries{[](std::chrono::milliseconds) {}};
    TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    const QString media = env.path("media");
    qsizetype sent = 0;
    std::chrono::milliseconds now{0};
};

} // namespace brv::test
