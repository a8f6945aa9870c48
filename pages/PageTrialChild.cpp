/*
 * Runs page and picture trials through one helper session without blocking the caller. request()
 * and read() each fill one waiting slot, and next() sends whichever is waiting, page first, once
 * the helper is free. readAnswer() or helperFailed() then close the trial and call next() again.
 * Page verdicts are cached by a hash of the whole encoded request, while window refusals are kept
 * by page, style sheet, font and width only. The helper path and the shortened backstop are
 * process-wide statics shared by every instance.
 */
#include "PageTrialChild.h"

#include "HelperProgram.h"
#include "PageRebuilder.h"

#include <QCryptographicHash>

namespace brv {

namespace {

HelperProgram& helper() {
    // One program path for every child in the process, so SetProgram changes it for all of them.
    static HelperProgram program(QStringLiteral("BRV_Tx_Page"));
    return program;
}

std::chrono::milliseconds& shortenedBackstop() {
    // Zero means each child uses its normal backstops; tests set it above zero to shorten both.
    static std::chrono::milliseconds backstop{0};
    return backstop;
}

// Verdicts kept, counted in characters of rebuilt pages.
constexpr qsizetype kVerdictCharacters = 4 * 1024 * 1024;

QByteArray keyOf(const QByteArray& encoded) {
    return QCryptographicHash::hash(encoded, QCryptographicHash::Sha256);
}

QByteArray widthKeyOf(const PageExchange::Request& page) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& text : {page.page, page.styleSheet, page.font}) {
        // Each text is prefixed by its length in UTF-16 units, so page "ab" with an empty sheet
        // and page "a" with sheet "b" hash differently.
        const QByteArray length = QByteArray::number(text.size()) + ':';
        hash.addData(length);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2));
    }
    // Height and picture sizes are left out, so one refusal covers every height at this width.
    hash.addData(QByteArray::number(page.width));
    return hash.result();
}

} // namespace

PageTrialChild::PageTrialChild(QObject* parent)
    : QObject(parent), m_helper(new HelperSession(&PageTrialChild::Program, PageExchange::kReady,
                                                  PageExchange::kMaxAnswerBytes, this)),
      m_verdicts(kVerdictCharacters) {
    connect(m_helper, &HelperSession::answered, this, &PageTrialChild::readAnswer);
    connect(m_helper, &HelperSession::failed, this, &PageTrialChild::helperFailed);
}

QString PageTrialChild::Program() {
    return helper().path();
}

void PageTrialChild::SetProgram(const QString& program) {
    helper().setPath(program);
}

void PageTrialChild::SetBackstop(std::chrono::milliseconds backstop) {
    shortenedBackstop() = backstop;
}

std::chrono::milliseconds PageTrialChild::backstop(std::chrono::milliseconds normal) const {
    return shortenedBackstop().count() > 0 ? shortenedBackstop() : normal;
}

void PageTrialChild::request(const PageExchange::Request& page) {
    const QByteArray encoded = PageExchange::Encode(page);
    const QByteArray key = keyOf(encoded);
    // Set before any early return, so a verdict still due for an earlier page is cached but no
    // longer emitted.
    m_latestKey = key;
    m_waitingPage.reset();
    // Too long to be read at all: no helper is needed to tell.
    if (page.page.size() > PageRebuilder::MaxLength ||
        encoded.size() > qsizetype(PageExchange::kMaxRequestBytes)) {
        emit decided(std::nullopt, true);
        return;
    }
    if (m_refused.contains(widthKeyOf(page))) {
        emit decided(std::nullopt, true);
        return;
    }
    if (const PageExchange::PageAnswer* known = m_verdicts.object(key)) {
        emit decided(*known, true);
        return;
    }
    // The page on trial already is not asked for twice.
    if (m_onTrial == OnTrial::Page && key == m_onTrialKey)
        return;
    // Replaces any page already waiting, so only the latest request is tried next.
    m_waitingPage = EncodedPage{page, encoded, key};
    next();
}

void PageTrialChild::refuse(const PageExchange::Request& page) {
    m_refused.insert(widthKeyOf(page));
}

void PageTrialChild::read(const PageExchange::PictureRequest& picture) {
    m_waitingPicture = picture;
    next();
}

void PageTrialChild::next() {
    // The running trial's answer or failure calls next() again, so whatever waits now is sent
    // then.
    if (m_helper->busy())
        return;
    if (m_waitingPage) {
        m_onTrial = OnTrial::Page;
        EncodedPage waiting = *std::exchange(m_waitingPage, std::nullopt);
        m_pageOnTrial = std::move(waiting.page);
        m_onTrialKey = std::move(waiting.key);
        return m_helper->send(waiting.encoded, backstop(kPageBackstop));
    }
    if (m_waitingPicture) {
        m_onTrial = OnTrial::Picture;
        m_pictureOnTrial = *std::exchange(m_waitingPicture, std::nullopt);
        return m_helper->send(PageExchange::Encode(m_pictureOnTrial), backstop(kPictureBackstop));
    }
    m_onTrial = OnTrial::Nothing;
}

void PageTrialChild::readAnswer(const QByteArray& answer) {
    if (m_onTrial == OnTrial::Page) {
        const std::optional<PageExchange::PageAnswer> page =
            PageExchange::DecodePageAnswer(answer, m_pageOnTrial);
        // An answer that cannot be decoded ends the helper and is settled as a lasting notice,
        // like a refusal.
        if (!page)
            m_helper->end();
        return settlePage(page.value_or(std::nullopt), true);
    }
    const std::optional<std::optional<PageExchange::Picture>> picture =
        PageExchange::DecodePictureAnswer(answer, m_pictureOnTrial);
    if (!picture)
        m_helper->end();
    // next() runs before the signal, so work already waiting goes to the helper ahead of anything
    // the handler asks for.
    m_onTrial = OnTrial::Nothing;
    m_pictureOnTrial = {};
    const std::optional<PageExchange::Picture> read = picture.value_or(std::nullopt);
    next();
    emit pictureRead(read);
}

void PageTrialChild::helperFailed(HelperSession::Failure failure) {
    if (m_onTrial == OnTrial::Page)
        // What the page did to the helper is the page's; a helper lost says nothing of it.
        return settlePage(std::nullopt, failure == HelperSession::Failure::Ended);
    m_onTrial = OnTrial::Nothing;
    m_pictureOnTrial = {};
    next();
    emit pictureRead(std::nullopt);
}

void PageTrialChild::settlePage(const PageExchange::PageAnswer& answer, bool lasting) {
    if (lasting) {
        // The cost is 1 plus the characters kept, so a refusal costs 1; a 3000-character page with
        // a 500-character sheet costs 3501 of the 4M budget.
        const qsizetype characters = answer ? answer->page.size() + answer->styleSheet.size() : 0;
        m_verdicts.insert(m_onTrialKey, new PageExchange::PageAnswer(answer), 1 + characters);
    }
    // Read before next(), which overwrites m_onTrialKey when it starts a waiting page.
    const bool latest = m_onTrialKey == m_latestKey;
    m_onTrial = OnTrial::Nothing;
    next();
    // An older page's verdict was still cached above but is not shown.
    if (latest)
        emit decided(answer, lasting);
}

} // namespace brv
