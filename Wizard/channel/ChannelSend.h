#pragma once

#include "ChannelState.h"
#include "OutboxSender.h"

#include <QString>
#include <chrono>

namespace brv {

class cConnect;
class ProgramContext;

// After the channel wizard: sending the finished channel, or undoing a cancelled run's preparation.
class ChannelSend {
public:
    static constexpr std::chrono::milliseconds SendDeadline{300'000};
    static inline const QString SendingMessage =
        QStringLiteral("Sending Channel information to Brisvane... Please wait.");
    static inline const QString NotSentMessage =
        QStringLiteral("Your Channel information could not be sent to Brisvane yet.\r\n"
                       "It is kept on this computer and will be sent by itself as soon as Brisvane can be "
                       "reached.");
    static inline const QString NotSentTitle = QStringLiteral("CHANNEL NOT SENT YET");

    // The thumbnails of the index are made at thumbSize pixels.
    ChannelSend(ProgramContext& context, cConnect& connect, int thumbSize);
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Tests step the send's time instead of waiting.
    void setClock(OutboxSender::Clock elapsed, OutboxSender::Pause pause);

    // Under the wait window: builds the folder's content index and delivers it through the outbox (the
    // service's taking it settles the rows and the invitation flags it carried), marks the folder and tells
    // the detector to watch it. A document the service did not take by the deadline stays in the outbox,
    // where the detector delivers it as it is once the service answers; a box tells the user so. True when
    // the service took the document.
    bool SendChannelInfo(qint32 folderKey, const QString& folderPath, const ChannelWizardValues& values);
    // A run that ends without its channel: a folder prepared as new that no other wizard prepares loses its
    // rows; an existing one's files return to the detector with their flags as they are.
    bool UndoCancelledRun(qint32 folderKey);

private:
    ProgramContext& m_context;
    cConnect& m_connect;
    int m_thumbSize;
    std::chrono::milliseconds m_deadline = SendDeadline;
    OutboxSender::Clock m_elapsed;
    OutboxSender::Pause m_pause;
};

} // namespace brv
