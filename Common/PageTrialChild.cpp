#include "PageTrialChild.h"

#include "HelperProgram.h"
#include "PageRebuilder.h"
#include "WebDocument.h"

#include <QCryptographicHash>
#include <QDataStream>

namespace brv {

namespace {

HelperProgram& helper() {
    static HelperProgram program(QStringLiteral("BRV_Tx_Page"));
    return program;
}

// Verdicts kept, counted in characters of rebuilt pages.
constexpr qsizetype kVerdictCharacters = 4 * 1024 * 1024;
// An answer's kind and its two texts, with their lengths.
constexpr qsizetype kMaxAnswerBytes = 4 + 2 * (4 + qsizetype(PageExchange::kMaxTextBytes));

QByteArray keyOf(const QByteArray& encoded) {
    return QCryptographicHash::hash(encoded, QCryptographicHash::Sha256);
}

} // namespace

PageTrialChild::PageTrialChild(QObject* parent) : QObject(parent), m_verdicts(kVerdictCharacters) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &PageTrialChild::fail);
}

PageTrialChild::~PageTrialChild() {
    end();
}

QString PageTrialChild::Program() {
    return helper().path();
}

void PageTrialChild::SetProgram(const QString& program) {
    helper().setPath(program);
}

void PageTrialChild::request(const PageExchange::Request& page) {
    const QByteArray encoded = PageExchange::Encode(page);
    m_latestKey = keyOf(encoded);
    m_waiting.reset();
    // Too long to be read at all: no helper is needed to tell.
    if (page.page.size() > PageRebuilder::MaxLength ||
        encoded.size() > qsizetype(PageExchange::kMaxRequestBytes))
        return decide(std::nullopt);
    if (const std::optional<PageExchange::Shown>* known = m_verdicts.object(m_latestKey))
        return decide(*known);
    // The page on trial already is not asked for twice.
    if (m_onTrial) {
        if (m_latestKey != m_onTrialKey)
            m_waiting = encoded;
        return;
    }
    trial(encoded);
}

void PageTrialChild::trial(const QByteArray& encoded) {
    m_onTrial = encoded;
    m_onTrialKey = keyOf(encoded);
    if (!m_process)
        return startHelper();
    if (m_ready)
        send();
}

void PageTrialChild::startHelper() {
    m_ready = false;
    m_answer.clear();
    m_process = new QProcess(this);
    m_process->setProgram(Program());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PageTrialChild::readAnswer);
    connect(m_process, &QProcess::finished, this, &PageTrialChild::fail);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail();
    });
    m_deadline.start(kStartDeadlineMs);
    m_process->start(QIODevice::ReadWrite);
}

void PageTrialChild::send() {
    m_process->write(*m_onTrial);
    m_deadline.start(kDeadlineMs);
}

void PageTrialChild::readAnswer() {
    m_answer += m_process->readAllStandardOutput();
    if (!m_ready) {
        if (m_answer.size() < qsizetype(sizeof PageExchange::kReady))
            return;
        quint32 ready = 0;
        QDataStream(m_answer) >> ready;
        if (ready != PageExchange::kReady || m_answer.size() > qsizetype(sizeof ready) || !m_onTrial)
            return fail();
        m_ready = true;
        m_answer.clear();
        return send();
    }
    // A helper that speaks out of turn, or at length, is at fault.
    if (!m_onTrial || m_answer.size() > kMaxAnswerBytes)
        return fail();
    QDataStream in(m_answer);
    quint32 kind = 0;
    QByteArray page;
    QByteArray styleSheet;
    in >> kind >> page >> styleSheet;
    if (in.status() != QDataStream::Ok)
        return;
    if (!in.atEnd() || kind > quint32(PageExchange::Answer::Shown))
        return fail();
    m_deadline.stop();
    m_answer.clear();
    settle(kind == quint32(PageExchange::Answer::Shown)
               ? std::optional(PageExchange::Shown{QString::fromUtf8(page), QString::fromUtf8(styleSheet)})
               : std::nullopt,
           true);
}

void PageTrialChild::fail() {
    // A helper that never got ready says nothing of the page: its verdict is not kept.
    const bool tried = m_ready;
    end();
    if (m_onTrial)
        settle(std::nullopt, tried);
}

void PageTrialChild::settle(const std::optional<PageExchange::Shown>& shown, bool tried) {
    if (tried) {
        const qsizetype characters = shown ? shown->page.size() + shown->styleSheet.size() : 0;
        m_verdicts.insert(m_onTrialKey, new std::optional(shown), 1 + characters);
    }
    const bool latest = m_onTrialKey == m_latestKey;
    m_onTrial.reset();
    if (m_waiting) {
        const QByteArray next = *m_waiting;
        m_waiting.reset();
        trial(next);
    }
    if (latest)
        decide(shown);
}

void PageTrialChild::decide(const std::optional<PageExchange::Shown>& shown) {
    if (shown)
        emit decided(shown->page, shown->styleSheet);
    else
        emit decided(WebDocument::UnshownPageNotice, {});
}

void PageTrialChild::end() {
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
