/*
 * Builds the tests that drive a Responder in this process against a TestGateway. FakePrograms
 * copies the fake program into a temporary folder under the names the responder starts, and sets
 * the environment so the fakes record their starts there. RespondFixture writes settings that name
 * the gateway, points ProgramFolder at the fakes and starts the responder. Poll returns only the
 * marks sent during the call, by cutting the gateway's request list at its earlier size.
 */
#include "RespondFixture.h"

#include "ProgramFolder.h"
#include "cConnect.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace brv::test {

FakePrograms::FakePrograms() {
    for (const char* name : {"BRV_Tx_Upload", "BRV_Tx_Wizard"})
        QFile::copy(QStringLiteral(BRV_FAKE_PROGRAM), m_dir.filePath(QLatin1String(name)));
    // The variable is set for the whole process, so the fakes the responder starts inherit it.
    qputenv("BRV_FAKE_RECORD", m_dir.filePath(QStringLiteral("starts.txt")).toUtf8());
    // Clears any upload part left from earlier, so the fakes play none unless a test sets one.
    qunsetenv("BRV_FAKE_UPLOAD");
}

FakePrograms::~FakePrograms() {
    qunsetenv("BRV_FAKE_RECORD");
    qunsetenv("BRV_FAKE_UPLOAD");
}

void FakePrograms::addProgram(const QString& path) {
    const QString target = m_dir.filePath(QFileInfo(path).fileName());
    QFile::remove(target);
    QFile::copy(path, target);
}

QList<QStringList> FakePrograms::starts() const {
    QFile file(m_dir.filePath(QStringLiteral("starts.txt")));
    QList<QStringList> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Each start is one JSON array per line; empty lines are skipped, including the one after the
    // final newline.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList start;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            start << value.toString();
        result << start;
    }
    return result;
}

bool FakePrograms::waitForStarts(int count, int timeoutMs) const {
    return QTest::qWaitFor([&] { return starts().size() >= count; }, timeoutMs);
}

void WriteResponderSettings(TestEnvironment& env, const TestGateway& gateway, int pollIntervalMs) {
    // The interval is written as eight zero-padded hex digits, e.g. 86'400'000 ms gives
    // "05265c00".
    env.writeMachineSettings(QStringLiteral("\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n"
                                            "\"URL\"=\"%1\"\n"
                                            "\"PollURL\"=\"%2\"\n"
                                            "\"UploadURL\"=\"%3\"\n"
                                            "\"PollInterval\"=dword:%4\n"
                                            "\"InstallPassword\"=\"install-secret\"\n")
                                 .arg(gateway.url(), gateway.url(QStringLiteral("/brv/poll.asp")),
                                      gateway.url(QStringLiteral("/brv/upload.asp")))
                                 .arg(pollIntervalMs, 8, 16, QLatin1Char('0'))
                                 .toUtf8());
}

bool StartAndWait(Responder& responder) {
    bool done = false;
    bool started = false;
    responder.requestStart([&](bool ok, const QString&) {
        started = ok;
        done = true;
    });
    // True only when the callback ran within 20 seconds and reported success.
    return QTest::qWaitFor([&] { return done; }, 20000) && started;
}

void RespondFixture::SetUp() {
    Prepare();
    // Prepare's ASSERTs return only from Prepare, so the failure is checked here before starting.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartAndWait(*responder));
    ASSERT_EQ(responder->ConnStatus(), 1);
}

void RespondFixture::Prepare() {
    ASSERT_TRUE(gateway.listen());
    // A one-day interval keeps the responder's own tick from firing, so polls happen only through
    // Check.
    WriteResponderSettings(index.env, gateway, 86'400'000);
    ProgramFolder::setPath(fakes.folder());
    responder = std::make_unique<Responder>();
}

void RespondFixture::TearDown() {
    // The responder goes before the program folder is reset.
    responder.reset();
    ProgramFolder::setPath(QString());
}

QStringList RespondFixture::Poll() {
    const qsizetype before = gateway.requests().size();
    responder->Check();
    return requestMarks(gateway.requests().mid(before));
}

QStringList RespondFixture::RunRequest(int key, int type, const QString& target) {
    gateway.addPollBatch({{key, type, target}});
    return Poll();
}

void RespondFixture::KeepEachSessionForOneRequest() {
    // The clock is hooked before the sessions are forgotten, then stepped a minute past the
    // restart.
    responder->session().openingPace().setClock([this] { return steppedNow; });
    gateway.forgetSessionsAfterRequests(1);
    gateway.forgetSessions();
    steppedNow += std::chrono::minutes(1);
}

void RespondFixture::PollEveryMinute(int polls) {
    for (int poll = 0; poll < polls; ++poll, steppedNow += std::chrono::minutes(1))
        Poll();
}

qint32 RespondFixture::Count(const QString& sqlCountQuery, const QVariantList& values) {
    return index.db->scalar(sqlCountQuery, values).toInt();
}

} // namespace brv::test
