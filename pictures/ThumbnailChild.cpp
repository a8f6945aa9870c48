/*
 * Drives a separate helper program that makes, shrinks or checks pictures, one request at a time
 * over its standard input and output. Every task goes through ask. It starts the helper when none
 * runs, writes a request of little-endian 32-bit numbers and path bytes, and reads an eight-byte
 * header of kind and length followed by that many bytes. A helper that times out, is stopped or
 * gives a malformed answer is killed, and the next request starts a fresh one. On the main thread
 * the wait runs the program's events; elsewhere it blocks in short slices so a stop request is
 * noticed.
 */
#include "ThumbnailChild.h"

#include "HelperProgram.h"
#include "ThumbnailServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

namespace brv {

namespace {

// How often a blocked wait looks whether its owner asked it to stop.
constexpr qint64 kStopLookMs = 100;

HelperProgram& helper() {
    // One program path, shared by every helper in the process and read each time a helper starts.
    static HelperProgram program(QStringLiteral("BRV_Tx_Thumb"));
    return program;
}

void appendNumber(QByteArray& bytes, quint32 value) {
    char number[4];
    qToLittleEndian(value, number);
    bytes.append(number, sizeof number);
}

quint32 numberAt(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

ThumbnailChild::ThumbnailChild(int deadlineMs) : m_deadlineMs(deadlineMs) {}

ThumbnailChild::~ThumbnailChild() {
    end();
}

QString ThumbnailChild::Program() {
    return helper().path();
}

void ThumbnailChild::SetProgram(const QString& program) {
    helper().setPath(program);
}

bool ThumbnailChild::start() {
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(Program());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(QIODevice::ReadWrite);
    if (m_process->waitForStarted())
        return true;
    m_process.reset();
    return false;
}

void ThumbnailChild::end() {
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished();
    m_process.reset();
}

ThumbnailChild::Outcome ThumbnailChild::Make(const QString& path, int size, QByteArray& jpeg) {
    if (size <= 0)
        return Outcome::NoPicture;
    return ask(quint32(ThumbnailExchange::Task::Thumbnail), size, path, {}, jpeg);
}

ThumbnailChild::Outcome ThumbnailChild::Shrink(const QString& path, int maxWidth, const QString& target) {
    QByteArray done;
    const Outcome outcome = ask(quint32(ThumbnailExchange::Task::Shrink), maxWidth, path, target, done);
    // On failure the target file is removed, so no partial output stays.
    if (outcome == Outcome::Failed)
        QFile::remove(target);
    return outcome;
}

ThumbnailChild::Outcome ThumbnailChild::Check(const QString& path) {
    QByteArray done;
    return ask(quint32(ThumbnailExchange::Task::Check), 0, path, {}, done);
}

ThumbnailChild::Outcome ThumbnailChild::ask(quint32 task, int number, const QString& path,
                                            const QString& target, QByteArray& bytes) {
    using namespace ThumbnailExchange;
    const QByteArray local = QFile::encodeName(path);
    const QByteArray localTarget = QFile::encodeName(target);
    // Paths longer than the exchange allows are refused before any helper is started.
    if (number < 0 || local.size() > qsizetype(kMaxPathBytes) ||
        localTarget.size() > qsizetype(kMaxPathBytes))
        return Outcome::NoPicture;
    // A helper that ended since its last answer is not blamed on this picture.
    if (m_process && m_process->state() != QProcess::Running)
        end();
    if (!m_process && !start())
        return Outcome::Unavailable;
    QByteArray request;
    // For the path a.png with no target, the request is 4 + 4 + 4 + 5 + 4 = 21 bytes.
    appendNumber(request, task);
    appendNumber(request, quint32(number));
    appendNumber(request, quint32(local.size()));
    request += local;
    appendNumber(request, quint32(localTarget.size()));
    request += localTarget;
    m_process->write(request);

    const QDeadlineTimer deadline(m_deadlineMs);
    QByteArray answer;
    qsizetype needed = 8;
    while (answer.size() < needed) {
        if (!awaitOutput(deadline)) {
            // Whether a stop was asked is read before the helper is ended, to tell a stop from a
            // failure.
            const bool stopped = m_stop.stop_requested();
            end();
            return stopped ? Outcome::Stopped : Outcome::Failed;
        }
        answer += m_process->readAllStandardOutput();
        if (answer.size() >= 8) {
            const quint32 kind = numberAt(answer, 0);
            const quint32 length = numberAt(answer, 4);
            // The header is checked before its length is trusted: any kind numbered above Made, or
            // a length over kMaxAnswerBytes, ends the helper.
            if (kind > quint32(Answer::Made) || length > kMaxAnswerBytes) {
                end();
                return Outcome::Failed;
            }
            // An answer of length 1000 is complete at 1008 bytes.
            needed = 8 + qsizetype(length);
        }
    }
    // More bytes than one answer mean the exchange is out of step, so the helper is ended.
    if (answer.size() != needed) {
        end();
        return Outcome::Failed;
    }
    // Any answer but Made leaves the helper running for the next picture.
    if (Answer(numberAt(answer, 0)) != Answer::Made)
        return Outcome::NoPicture;
    bytes = answer.mid(8);
    return Outcome::Made;
}

int ThumbnailChild::waitSlice(const QDeadlineTimer& deadline) const {
    const qint64 remaining = deadline.remainingTime();
    // While a stop can be asked, each wait lasts at most kStopLookMs, so the request is seen
    // within that time.
    return int(m_stop.stop_possible() ? std::min(remaining, kStopLookMs) : remaining);
}

bool ThumbnailChild::awaitOutput(const QDeadlineTimer& deadline) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return awaitWithEvents(deadline);
    while (!deadline.hasExpired() && !m_stop.stop_requested()) {
        if (m_process->waitForReadyRead(waitSlice(deadline)))
            return true;
        // Nothing to read and the helper gone ends the wait at once rather than at the deadline.
        if (m_process->state() != QProcess::Running)
            return false;
    }
    return false;
}

// The answer is read through the helper's signals, so the program's events run meanwhile.
bool ThumbnailChild::awaitWithEvents(const QDeadlineTimer& deadline) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    while (m_process->bytesAvailable() == 0 && m_process->state() == QProcess::Running &&
           !deadline.hasExpired() && !m_stop.stop_requested()) {
        // The timer wakes the loop each slice, so the deadline and the stop request are checked
        // again.
        timer.start(waitSlice(deadline));
        loop.exec();
    }
    // Only output counts as success; an ended helper, the deadline or a stop give false.
    return m_process->bytesAvailable() > 0;
}

} // namespace brv
