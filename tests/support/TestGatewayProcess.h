#pragma once

#include "TestGateway.h"

#include <QProcess>
#include <QTemporaryDir>

namespace brv::test {

// Runs the program brv_test_gateway (built beside the test executables) for tests that start the system's own
// programs against it. The program is ended when the object goes.
//
// The program: brv_test_gateway [--script FILE] [--log FILE] [--uploads DIR]. It applies the script file,
// reassembles uploaded files in DIR (leaving their blocks' bodies out of the log) when asked to, listens on
// 127.0.0.1, prints its port and a line break on stdout, then applies every line it reads on stdin, answering
// each with "ok" or "error: " and the reason on a line of its own; "quit" ends it. --log receives every
// request in the format of logEntry. brv_test_gateway --files LOG lists the files that the content indexes in
// such a log named (indexedFiles), one a line: the Files key, the action and the name, separated by tabs.
class TestGatewayProcess {
public:
    TestGatewayProcess() = default;
    ~TestGatewayProcess();
    TestGatewayProcess(const TestGatewayProcess&) = delete;
    TestGatewayProcess& operator=(const TestGatewayProcess&) = delete;

    // Starts the program with the script; false when it does not report its port.
    bool start(const QStringList& script = {});
    quint16 port() const { return m_port; }
    QString url(const QString& path = QStringLiteral("/brv/gateway.asp")) const;
    // One more script line, applied before this returns; false with the program's reason when it refused it.
    bool script(const QString& line, QString* error = nullptr);
    // Every request the program has recorded so far, in order.
    QList<RecordedRequest> requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace brv::test
