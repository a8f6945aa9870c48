#pragma once

#include "ChannelState.h"
#include "IndexSender.h"

#include <QString>
#include <chrono>

namespace brv {

class cConnect;
class ProgramContext;

// After the channel wizard: sending the finished channel, or undoing a cancelled run's preparation.
class ChannelSend {
public:
    static constexpr std::chrono::milliseconds SendDeadline{300'000};
    static constexpr std::chrono::milliseconds SendPause{1'000};
    static inline const QString SendingMessage =
        QStringLiteral("Sending Channel information to Brisvane... Please wait.");
    static inline const QString NotSentMessage =
        QStringLiteral("Your Channel information could not be sent to Brisvane.\r\n"
                       "It will be sent by itself as soon as Brisvane can be reached.");
    static inline const QString NotSentTitle = QStringLiteral("CHANNEL NOT SENT YET");

    // The thumbnails of the index are made at thumbSize pixels.
    ChannelSend(ProgramContext& context, cConnect& connect, int thumbSize);
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Tests step the send's time instead of waiting.
    void setClock(IndexSender::Clock elapsed, IndexSender::Pause pause);

    // Under the wait window: builds the folder's content index, sends it until the service takes it or the
    // deadline passes (pausing between tries; the rows are settled only once it was taken), marks the
    // folder, tells the detector to watch it and leaves the channel's invitation list as bare addresses.
    // A document the service never took is left to the detector, which sends the channel's changes by
    // itself once the service answers; a box tells the user so. True when the service took the document.
    bool SendChannelInfo(qint32 folderKey, const QString& folderPath, const ChannelWizardValues& values);
    // A cancelled run: a folder prepared as new loses its rows; an existing one given by path loses the
    // wizard's marks on its files.
    bool UndoCancelledRun(qint32 folderKey, bool folderIsNew, ChannelWizardMode mode);
    // The channel's invitation list without its flags; an empty or missing list stays as it is.
    bool ClearInviteFlags(qint32 folderKey);

private:
    // The folder's files are handed to the detector's index of pending changes, their flags kept.
    bool LeaveToDetector(qint32 folderKey);

    ProgramContext& m_context;
    cConnect& m_connect;
    int m_thumbSize;
    std::chrono::milliseconds m_deadline = SendDeadline;
    IndexSender::Clock m_elapsed;
    IndexSender::Pause m_pause;
};

} // namespace brv
