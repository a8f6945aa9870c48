/*
 * Runs brv_test_gateway as a child process and talks to it over its standard streams. start writes
 * the script lines to a file in a temporary folder, then runs the program from the test
 * executable's folder with that script and with a request log in the same folder, and takes the
 * port from the first line the program prints. script sends one line on stdin and waits for its
 * one-line answer, while requests rereads the whole log each time. The destructor sends "quit" and
 * kills the program only if it has not ended within the timeout.
 */
#include "TestGatewayProcess.h"

#include <QCoreApplication>
#include <QFile>

namespace brv::test {

namespace {

// Upper bound, in milliseconds, for each single wait on the child: starting, one read, or ending.
constexpr int kAnswerMs = 10000;

// Waits until a whole line is buffered; each wait restarts the timeout, and an empty result on
// silence makes start's number parse and script's "ok" check both fail.
QByteArray readLine(QProcess& process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kAnswerMs))
            return {};
    }
    return process.readLine().trimmed();
}

} // namespace

TestGatewayProcess::~TestGatewayProcess() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    // The program ignored "quit" or hung, so it is killed so that it does not outlive the test.
    if (!m_process.waitForFinished(kAnswerMs)) {
        m_process.kill();
        m_process.waitForFinished(kAnswerMs);
    }
}

bool TestGatewayProcess::start(const QStringList& script) {
    const QString scriptFile = m_dir.filePath(QStringLiteral("script.txt"));
    QFile file(scriptFile);
    // An unusable temporary folder fails before any process is started.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(script.join(QLatin1Char('\n')).toUtf8());
    file.close();
    // The child's stderr goes to the test's own stderr, so stdout carries only the port and the
    // answers that readLine parses.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brv_test_gateway"),
                    {QStringLiteral("--script"), scriptFile, QStringLiteral("--log"),
                     m_dir.filePath(QStringLiteral("requests.log"))});
    if (!m_process.waitForStarted(kAnswerMs))
        return false;
    bool ok = false;
    // A non-numeric first line or port 0 counts as a failed start.
    m_port = quint16(readLine(m_process).toUInt(&ok));
    return ok && m_port != 0;
}

QString TestGatewayProcess::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

bool TestGatewayProcess::script(const QString& line, QString* error) {
    m_process.write(line.toUtf8() + '\n');
    const QByteArray answer = readLine(m_process);
    // Any other answer, including an empty one after a timeout, is handed back as the error text.
    if (answer == "ok")
        return true;
    if (error)
        *error = QString::fromUtf8(answer);
    return false;
}

// An empty list when the program has not created the log yet.
QList<RecordedRequest> TestGatewayProcess::requests() const {
    QFile log(m_dir.filePath(QStringLiteral("requests.log")));
    return log.open(QIODevice::ReadOnly) ? readLog(log.readAll()) : QList<RecordedRequest>();
}

} // namespace brv::test
