// brv_test_gateway: the test gateway as a program of its own; see TestGatewayProcess.h for its use.
#include "TestGateway.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using brv::test::TestGateway;

namespace {

// The word after the option, or an empty string when the option is absent or is the last argument;
// callers treat empty as not given.
QString optionValue(const QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 ? args.value(at + 1) : QString();
}

// Flushes at once because the parent reads the port and each answer line as soon as it is written;
// a line left in the buffer would make its read time out.
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Lists the files of a trial that the service has heard of, from its request log, and ends.
    if (const QString logFile = optionValue(args, QStringLiteral("--files")); !logFile.isEmpty()) {
        QFile log(logFile);
        if (!log.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(logFile));
            return 2;
        }
        // One line per indexed file: key, action and name separated by tabs, ordered by key as
        // indexedFiles returns them.
        for (const brv::test::IndexedFile& file : brv::test::indexedFiles(brv::test::readLog(log.readAll())))
            say(QByteArray::number(file.key) + '\t' + file.action.toUtf8() + '\t' + file.name.toUtf8());
        return 0;
    }

    TestGateway gateway;

    // Script lines are applied in file order before the gateway listens; the first refused line
    // ends the program with status 2 and names the line and the reason.
    if (const QString scriptFile = optionValue(args, QStringLiteral("--script")); !scriptFile.isEmpty()) {
        QFile file(scriptFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(scriptFile));
            return 2;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            QString error;
            if (!gateway.applyScript(QString::fromUtf8(line), &error)) {
                std::fprintf(stderr, "%s: %s\n", line.constData(), qPrintable(error));
                return 2;
            }
        }
    }

    // Uploads reassembled into a folder, their bodies left out of the record.
    if (const QString uploads = optionValue(args, QStringLiteral("--uploads")); !uploads.isEmpty()) {
        gateway.uploads().setFolder(uploads);
        gateway.uploads().setKeepBlockBodies(false);
    }

    // Without --log the file name is empty and the file is never opened, so the recorder below
    // writes nothing.
    QFile log(optionValue(args, QStringLiteral("--log")));
    if (!log.fileName().isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(log.fileName()));
        return 2;
    }
    QObject::connect(&gateway, &TestGateway::requestRecorded,
                     [&log](const brv::test::RecordedRequest& request) {
                         if (log.isOpen()) {
                             // Flushed after each entry so that a reader of the log file sees
                             // every request recorded so far.
                             log.write(brv::test::logEntry(request));
                             log.flush();
                         }
                     });

    if (!gateway.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // Printed only once listening succeeded; it is the first line on stdout, the one the parent
    // waits for.
    say(QByteArray::number(gateway.port()));

    // Bytes from stdin not yet ending in a line break, since one read may stop mid-line or carry
    // several lines.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input or on a read error the notifier is disabled so that it stops firing; the
        // gateway keeps serving until the application quits.
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        // Each complete line is cut off the front of pending and handled in turn; a partial tail
        // waits for the next read.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            // Lines after "quit" in the same read are dropped unanswered.
            if (line == QLatin1String("quit")) {
                app.quit();
                return;
            }
            QString error;
            // Exactly one answer line per command: "ok", or "error: " followed by the reason.
            say(gateway.applyScript(line, &error) ? QByteArray("ok") : "error: " + error.toUtf8());
        }
    });
    return app.exec();
}
