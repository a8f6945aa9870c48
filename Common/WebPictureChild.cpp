/*
 * Queues a document's pictures and sends them one at a time to a HelperSession, emitting decoded()
 * for each in turn. The pixel allowance shrinks by every picture decoded, so later pictures get
 * only what is left. The allowance is checked both before sending and on each answer.
 */
#include "WebPictureChild.h"

#include "HelperSession.h"
#include "PageTrialChild.h"
#include "PageTrialServer.h"

namespace brv {

WebPictureChild::WebPictureChild(qint64 allowedPixels, QObject* parent)
    : QObject(parent), m_helper(new HelperSession(&PageTrialChild::Program, PageExchange::kReady,
                                                  PageExchange::kMaxAnswerBytes, this)),
      m_allowedPixels(allowedPixels) {
    connect(m_helper, &HelperSession::answered, this, [this](const QByteArray& answer) {
        const std::optional<PageExchange::Picture> picture = PageExchange::DecodePictureAnswer(answer);
        // More pixels than were allowed is a fault of the helper too.
        if (!picture || picture->pixels > m_allowedPixels) {
            // The helper is ended, so the next picture starts a new one.
            m_helper->end();
            return finish({});
        }
        m_allowedPixels -= picture->pixels;
        finish(picture->image);
    });
    // A failed or timed-out picture gives a null image and the queue goes on.
    connect(m_helper, &HelperSession::failed, this, [this] { finish({}); });
}

void WebPictureChild::decode(const QUrl& name, const QByteArray& file) {
    m_waiting.enqueue({name, file});
    // When the helper is busy, finish() takes up the queue later.
    if (!m_helper->busy())
        next();
}

void WebPictureChild::next() {
    while (!m_waiting.isEmpty()) {
        Waiting picture = m_waiting.dequeue();
        // No helper is needed to tell that nothing more is allowed.
        if (m_allowedPixels <= 0 || picture.File.size() > qsizetype(PageExchange::kMaxTextBytes)) {
            emit decoded(picture.Name, {});
            continue;
        }
        m_onTrial = picture.Name;
        return m_helper->send(
            PageExchange::Encode(PageExchange::PictureRequest{m_allowedPixels, picture.File}), kDeadlineMs);
    }
}

void WebPictureChild::finish(const QImage& picture) {
    // m_onTrial is cleared before the signal, so next() starts from an empty slot.
    emit decoded(std::exchange(m_onTrial, {}), picture);
    next();
}

} // namespace brv
