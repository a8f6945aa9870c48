#pragma once

#include "IndexFixture.h"
#include "Responder.h"
#include "TestGateway.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

// A program folder holding stand-ins for the transmitter and the wizard (the fake program, see
// FakeProgram.cpp), which record how they were started.
class FakePrograms {
public:
    FakePrograms();
    ~FakePrograms();

    QString folder() const { return m_dir.path(); }
    // Copies a program of the build into the folder, in place of its stand-in, so it runs from there.
    void addProgram(const QString& path);
    // Every start recorded so far: the program's file name, then its arguments.
    QList<QStringList> starts() const;
    // Waits until that many starts were recorded.
    bool waitForStarts(int count, int timeoutMs = 10000) const;

private:
    QTemporaryDir m_dir;
};

// The machine-wide settings of an installation whose gateway and poll page are the test gateway's.
void WriteResponderSettings(TestEnvironment& env, const TestGateway& gateway, int pollIntervalMs);

// Starts the responder (StartR) and waits for the start to end; whether it started.
bool StartAndWait(Responder& responder);

// The responder in this process against the test gateway, started and with its program folder pointing to
// the fakes. Its poll tick is far off: the tests run each poll themselves.
class RespondFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // The gateway, the settings and the program folder, with a responder not yet started.
    void Prepare();

    // Queues one request, runs one poll and returns the marks sent during it (the delivery mark included).
    QStringList RunRequest(int key, int type, const QString& target = {});
    // Runs one poll; the marks sent during it.
    QStringList Poll();
    qint32 Count(const QString& sqlCountQuery, const QVariantList& values = {});
    // The service restarts and keeps each session it opens from then on for one request. The responder's
    // openings go by the stepped clock from now on, a minute after the restart.
    void KeepEachSessionForOneRequest();
    // Polls that many times, the stepped clock a minute on after each.
    void PollEveryMinute(int polls);

    std::chrono::milliseconds steppedNow{0};

    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    std::unique_ptr<Responder> responder;
};

} // namespace brv::test
