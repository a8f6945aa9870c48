/*
 * Keeps the state of one bubble at a time. show opens it, or, when one is already open, replaces
 * its content and timeout and emits changed instead of opened. answer and quit close it with
 * closed. The status is the style times ten plus the button, and the timer answers with the
 * timeout. A sound is asked for a short moment after opening, if the callback allowed it then.
 */
#include "BubbleProcess.h"

#include "Registry.h"

namespace brv {

namespace {

constexpr int kSoundDelayMs = 10;

} // namespace

BubbleProcess::BubbleProcess(std::function<bool()> sound, QObject* parent)
    : QObject(parent), m_sound(std::move(sound)) {
    m_goAway.setSingleShot(true);
    connect(&m_goAway, &QTimer::timeout, this, [this] { answer(BUBBLE_TIMEOUT); });
    m_soundTimer.setSingleShot(true);
    m_soundTimer.setInterval(kSoundDelayMs);
    connect(&m_soundTimer, &QTimer::timeout, this, [this] {
        // Checked again at firing, so a bubble closed meanwhile makes no sound.
        if (m_on && m_soundOn)
            emit soundWanted();
    });
}

bool BubbleProcess::SoundSetting() {
    return TextFlag(ReadSetting(RegRoot::CurrentUser, QStringLiteral("BubbleSound")));
}

void BubbleProcess::show(const QString& title, const QString& text, qint32 timeoutMs, qint32 style) {
    // Each show clears the status until an answer sets it.
    m_status = 0;
    m_statusBase = style * 10;
    m_content = {title, text, style};
    startTimeout(timeoutMs);
    if (m_on) {
        emit changed();
        return;
    }
    m_on = true;
    // Decided only on opening: replaced content keeps the earlier decision. Without a callback
    // there is no sound.
    m_soundOn = m_sound && m_sound();
    m_soundTimer.start();
    emit opened();
}

void BubbleProcess::startTimeout(qint32 timeoutMs) {
    m_goAway.stop();
    // Zero or a negative time leaves the bubble up until answered.
    if (timeoutMs >= 1)
        m_goAway.start(timeoutMs);
}

void BubbleProcess::answer(BubbleButton button) {
    if (!m_on)
        return;
    // Example: Snooze on a folder-style bubble gives 10 + 3 = 13; a new-media timeout gives 4.
    m_status = m_statusBase + button;
    m_goAway.stop();
    m_soundTimer.stop();
    m_on = false;
    emit closed();
}

// Closes without an answer, so the status stays 0 from show.
void BubbleProcess::quit() {
    if (!m_on)
        return;
    m_goAway.stop();
    m_soundTimer.stop();
    m_on = false;
    emit closed();
}

} // namespace brv
