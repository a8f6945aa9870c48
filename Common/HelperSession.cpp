/*
 * Drives one helper process over its standard input and output, one request at a time. send starts
 * the process when none is running. The helper must first write its 4-byte ready word, and only
 * then is the waiting request written. Each answer is a 4-byte big-endian length followed by that
 * many bytes, and answered carries those bytes. A wrong ready word, surplus or unasked output, an
 * exit, a failure to start or a missed deadline ends the process; failed is emitted only if a
 * request was pending.
 */
#include "HelperSession.h"

#include <QDataStream>
#include <QtEndian>

namespace brv {

namespace {
constexpr qsizetype kLengthBytes = 4;
}

HelperSession::HelperSession(std::function<QString()> program, quint32 ready, qsizetype maxAnswerBytes,
                             QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_readyWord(ready), m_maxAnswerBytes(maxAnswerBytes) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HelperSession::fail);
}

HelperSession::~HelperSession() {
    end();
}

void HelperSession::send(const QByteArray& framed, int deadlineMs) {
    // A request sent while the process is still starting waits here until the ready word arrives.
    m_request = framed;
    m_deadlineMs = deadlineMs;
    m_busy = true;
    if (!m_process)
        return start();
    if (m_ready)
        write();
}

void HelperSession::start() {
    m_ready = false;
    m_answer.clear();
    m_process = new QProcess(this);
    m_process->setProgram(m_program());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &HelperSession::readAnswer);
    connect(m_process, &QProcess::finished, this, &HelperSession::fail);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail();
    });
    // The start deadline applies until the helper is ready; write replaces it with the request's
    // own deadline.
    m_deadline.start(kStartDeadlineMs);
    m_process->start(QIODevice::ReadWrite);
}

void HelperSession::write() {
    m_process->write(std::exchange(m_request, {}));
    m_deadline.start(m_deadlineMs);
}

void HelperSession::readAnswer() {
    m_answer += m_process->readAllStandardOutput();
    if (!m_ready) {
        if (m_answer.size() < qsizetype(sizeof m_readyWord))
            return;
        quint32 ready = 0;
        QDataStream(m_answer) >> ready;
        // Bytes beyond the ready word, or a ready word with no request waiting, end the session.
        if (ready != m_readyWord || m_answer.size() > qsizetype(sizeof ready) || !m_busy)
            return fail();
        m_ready = true;
        m_answer.clear();
        return write();
    }
    // A helper that speaks out of turn, or at length, is at fault.
    if (!m_busy)
        return fail();
    if (m_answer.size() < kLengthBytes)
        return;
    // The bytes 00 00 01 00 announce 256 bytes, so the answer is complete at 260 buffered bytes.
    const qsizetype length = qFromBigEndian<quint32>(m_answer.constData());
    if (length > m_maxAnswerBytes || m_answer.size() > kLengthBytes + length)
        return fail();
    if (m_answer.size() < kLengthBytes + length) {
        // The work is done once the answer begins; a long answer gets the deadline afresh to come whole, as
        // it comes through the pipe only as fast as this thread reads it.
        if (!std::exchange(m_answering, true))
            m_deadline.start(m_deadlineMs);
        return;
    }
    m_answering = false;
    m_deadline.stop();
    // The length bytes are dropped. m_busy is cleared before the emit, so a slot can send the next
    // request at once, and it is written straight away.
    const QByteArray answer = std::exchange(m_answer, {}).mid(kLengthBytes);
    m_busy = false;
    emit answered(answer);
}

void HelperSession::fail() {
    // tried tells listeners whether the helper had become ready, and so whether the request had
    // been written to it.
    const bool tried = m_ready;
    const bool busy = m_busy;
    end();
    // A failure with nothing pending, such as the helper exiting while idle, only ends the
    // session; the next send starts a fresh process.
    if (busy)
        emit failed(tried);
}

void HelperSession::end() {
    m_busy = false;
    m_answering = false;
    m_deadline.stop();
    m_ready = false;
    m_answer.clear();
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    // Disconnected first, so the finished signal after the kill does not call fail again.
    process->disconnect(this);
    // Never waited for, not even when this goes: it goes once it has ended.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // A running process deletes itself once it has finished after the kill.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace brv
