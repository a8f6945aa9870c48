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
    connect(&m_deadline, &QTimer::timeout, this, &HelperSession::backstopPassed);
}

HelperSession::~HelperSession() {
    end();
}

void HelperSession::send(const QByteArray& framed, std::chrono::milliseconds backstop) {
    m_request = framed;
    m_sent = framed;
    m_sentAgain = false;
    m_backstop = backstop;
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
    connect(m_process, &QProcess::bytesWritten, this, &HelperSession::written);
    connect(m_process, &QProcess::finished, this, &HelperSession::ended);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(Failure::NeverReady);
    });
    m_deadline.start(kStartBackstop);
    m_process->start(QIODevice::ReadWrite);
}

void HelperSession::write() {
    m_delivered = false;
    m_process->write(std::exchange(m_request, {}));
    m_deadline.start(m_backstop);
    // What the pipe takes goes now: the helper's time begins when it has the whole request.
    m_process->waitForBytesWritten(0);
}

void HelperSession::written() {
    if (m_delivered || !m_busy || !m_ready || m_process->bytesToWrite() > 0)
        return;
    m_delivered = true;
    m_deadline.start(m_backstop);
}

void HelperSession::readAnswer() {
    m_answer += m_process->readAllStandardOutput();
    if (!m_ready) {
        if (m_answer.size() < qsizetype(sizeof m_readyWord))
            return;
        quint32 ready = 0;
        QDataStream(m_answer) >> ready;
        if (ready != m_readyWord || m_answer.size() > qsizetype(sizeof ready) || !m_busy)
            return fail(Failure::NeverReady);
        m_ready = true;
        m_answer.clear();
        return write();
    }
    // A helper that speaks out of turn, or at length, is at fault.
    if (!m_busy)
        return fail(Failure::Ended);
    if (m_answer.size() < kLengthBytes)
        return;
    const qsizetype length = qFromBigEndian<quint32>(m_answer.constData());
    if (length > m_maxAnswerBytes || m_answer.size() > kLengthBytes + length)
        return fail(Failure::Ended);
    if (m_answer.size() < kLengthBytes + length) {
        // The work is done once the answer begins; a long answer gets the backstop afresh to come whole, as
        // it comes through the pipe only as fast as this thread reads it.
        if (!std::exchange(m_answering, true))
            m_deadline.start(m_backstop);
        return;
    }
    m_answering = false;
    m_deadline.stop();
    // Taken in place: a decoded picture's answer is megabytes.
    QByteArray answer = std::exchange(m_answer, {});
    answer.remove(0, kLengthBytes);
    m_busy = false;
    emit answered(answer);
}

void HelperSession::ended(int code, QProcess::ExitStatus status) {
    // A helper ends by itself after it answered for work that ran over, its process no longer fit to go on:
    // a request already on its way to it goes once more, to a new one.
    if (status == QProcess::NormalExit && code == 0 && m_busy && m_ready && m_answer.isEmpty() &&
        !std::exchange(m_sentAgain, true)) {
        dropProcess();
        m_request = m_sent;
        return start();
    }
    fail(m_ready ? Failure::Ended : Failure::NeverReady);
}

void HelperSession::backstopPassed() {
    // The timer runs on this thread, which may have been held while the request waited to go, or the answer
    // came: what waits is written, and what waits in the pipe read, first; an answer there counts.
    if (m_process) {
        m_process->waitForBytesWritten(0);
        m_process->waitForReadyRead(0);
    }
    // That may have ended the request, or given the helper the whole of it, or begun the next one, each with
    // a deadline of its own.
    if (!m_busy || m_deadline.isActive())
        return;
    fail(m_ready ? Failure::OverTime : Failure::NeverReady);
}

void HelperSession::fail(Failure failure) {
    const bool busy = m_busy;
    end();
    if (busy)
        emit failed(failure);
}

void HelperSession::end() {
    m_busy = false;
    dropProcess();
}

void HelperSession::dropProcess() {
    m_answering = false;
    m_deadline.stop();
    m_ready = false;
    m_answer.clear();
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // Never waited for, not even when this goes: it goes once it has ended.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace brv
