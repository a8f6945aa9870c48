#pragma once

#include "BubbleLayout.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace brv {

// What the bubble on screen shows.
struct BubbleContent {
    QString title;
    QString text;
    qint32 style = BUBBLE_STYLE_NEW_MEDIA;
};

// The one bubble of the process and its answer, shared by every cMessage of the process. A window shows
// it by following the signals; the answer, the time-out and the sound are decided here.
//
// A Show while a bubble is on screen reuses that bubble: its texts, style, time-out and answer base are
// replaced, so the tray's next answer always belongs to the alert it showed last.
class BubbleProcess : public QObject {
    Q_OBJECT
public:
    // The user's BubbleSound setting: on for "yes" or "1"; missing or anything else is off.
    static bool SoundSetting();

    // sound is asked at every new bubble whether it plays the notification sound once, so a change of the
    // setting takes effect with the next bubble.
    explicit BubbleProcess(std::function<bool()> sound = &BubbleProcess::SoundSetting,
                           QObject* parent = nullptr);

    qint32 status() const { return m_status; }
    void setStatus(qint32 value) { m_status = value; }
    qint32 statusBase() const { return m_statusBase; }
    bool bubbleOn() const { return m_on; }
    const BubbleContent& content() const { return m_content; }
    // The time-out running for the bubble on screen, in milliseconds; 0 when it stays until answered.
    int timeoutMs() const { return m_goAway.isActive() ? m_goAway.interval() : 0; }

    // Shows a bubble, or refreshes the one on screen; resets the status and takes style × 10 as the base.
    void show(const QString& title, const QString& text, qint32 timeoutMs, qint32 style);
    // The user's answer (or the time-out): sets the status and closes the bubble. Ignored with no bubble.
    void answer(BubbleButton button);
    // Closes a bubble on screen without an answer; the status keeps its value.
    void quit();

signals:
    // A new bubble is to be shown with content().
    void opened();
    // The bubble on screen takes the new content().
    void changed();
    void closed();
    // Play the notification sound now.
    void soundWanted();

private:
    void startTimeout(qint32 timeoutMs);

    std::function<bool()> m_sound;
    bool m_soundOn = false;
    qint32 m_status = 0;
    qint32 m_statusBase = 0;
    bool m_on = false;
    BubbleContent m_content;
    QTimer m_goAway;
    QTimer m_soundTimer;
};

} // namespace brv
