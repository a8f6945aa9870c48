/*
 * Runs each page request through the shared helper process and turns the outcome into one
 * decided() signal for the view. request() answers at once when the page is too long or a verdict
 * is already cached, and otherwise hands the request to trial(); while the helper is busy, a
 * single newer request waits in m_waiting. readAnswer() and the session's failure both end in
 * settle(), which caches the verdict, starts the waiting request, and emits only if the finished
 * trial is still the latest one asked for.
 */
#include "PageTrialChild.h"

#include "HelperProgram.h"
#include "HelperSession.h"
#include "PageRebuilder.h"
#include "WebDocument.h"

#include <QCryptographicHash>
#include <QDataStream>

namespace brv {

namespace {

// Created on first use and shared by every PageTrialChild, so SetProgram changes the path seen
// through Program() by all of them.
HelperProgram& helper() {
    static HelperProgram program(QStringLiteral("BRV_Tx_Page"));
    return program;
}

// Verdicts kept, counted in characters of rebuilt pages.
constexpr qsizetype kVerdictCharacters = 4 * 1024 * 1024;

// Taken over the whole encoded request, so the same page with another width, height, font or style
// sheet gets its own verdict.
QByteArray keyOf(const QByteArray& encoded) {
    return QCryptographicHash::hash(encoded, QCryptographicHash::Sha256);
}

} // namespace

PageTrialChild::PageTrialChild(QObject* parent)
    : QObject(parent), m_helper(new HelperSession(&PageTrialChild::Program, PageExchange::kReady,
                                                  PageExchange::kMaxAnswerBytes, this)),
      m_verdicts(kVerdictCharacters) {
    connect(m_helper, &HelperSession::answered, this, &PageTrialChild::readAnswer);
    // A helper that never got ready says nothing of the page: its verdict is not kept.
    connect(m_helper, &HelperSession::failed, this, [this](bool tried) { settle(std::nullopt, tried); });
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
    // A newer request always replaces a waiting one, even when it is answered at once below and
    // leaves nothing waiting.
    m_waiting.reset();
    // Too long to be read at all: no helper is needed to tell.
    if (page.page.size() > PageRebuilder::MaxLength ||
        encoded.size() > qsizetype(PageExchange::kMaxRequestBytes))
        return decide(std::nullopt);
    if (const std::optional<PageExchange::Shown>* known = m_verdicts.object(m_latestKey))
        return decide(*known);
    // The page on trial already is not asked for twice.
    if (m_helper->busy()) {
        // A request for the page already on trial needs no waiting entry: its answer will match
        // m_latestKey and be decided then.
        if (m_latestKey != m_onTrialKey)
            m_waiting = encoded;
        return;
    }
    trial(encoded);
}

void PageTrialChild::trial(const QByteArray& encoded) {
    m_onTrialKey = keyOf(encoded);
    m_helper->send(encoded, kDeadlineMs);
}

void PageTrialChild::readAnswer(const QByteArray& answer) {
    QDataStream in(answer);
    quint32 kind = 0;
    QByteArray page;
    QByteArray styleSheet;
    in >> kind >> page >> styleSheet;
    // An answer that does not parse exactly, or that names an unknown kind, ends the helper and is
    // kept as a refusal.
    if (in.status() != QDataStream::Ok || !in.atEnd() || kind > quint32(PageExchange::Answer::Shown)) {
        m_helper->end();
        return settle(std::nullopt, true);
    }
    settle(kind == quint32(PageExchange::Answer::Shown)
               ? std::optional(PageExchange::Shown{QString::fromUtf8(page), QString::fromUtf8(styleSheet)})
               : std::nullopt,
           true);
}

void PageTrialChild::settle(const std::optional<PageExchange::Shown>& shown, bool tried) {
    if (tried) {
        const qsizetype characters = shown ? shown->page.size() + shown->styleSheet.size() : 0;
        // The cost adds 1 to the characters so that refusals (0 characters) still take room; the
        // QCache owns the allocated verdict and deletes it on eviction.
        m_verdicts.insert(m_onTrialKey, new std::optional(shown), 1 + characters);
    }
    // Taken before trial() below overwrites m_onTrialKey with the waiting request's key.
    const bool latest = m_onTrialKey == m_latestKey;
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

} // namespace brv
