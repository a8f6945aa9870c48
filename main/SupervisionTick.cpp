/*
 * Runs the tray program's supervision loop: a single-shot timer calls tick every TickMs, and each
 * tick reads the values the three ServerClients last fetched, updates m_display and emits it, then
 * queues fresh reads with refreshAll for the next tick. The constructor registers the values each
 * server reads and the change signal it follows, so number() has values to return. Server starts
 * are chained through whenLaunched and callStart, and superviseServers begins no round while
 * m_startRound is set. Bubble answers and oversize alerts are taken from the servers and handed on
 * to NewMediaAlerts or emitted as balloon signals.
 */
#include "SupervisionTick.h"

#include "NewMediaAlerts.h"
#include "ServerClient.h"
#include "StateAnnouncer.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace brv {

namespace {

const QString kNotConnected = QStringLiteral("Transmitter Not Connected.");
const QString kRunning = QStringLiteral("Transmitter Running.");

} // namespace

// Lower-cases everything first, then upper-cases a letter or digit only at the start of the text
// or after whitespace. Punctuation ends a word without starting a new one, so "o'NEIL-SMITH jr"
// becomes "O'neil-smith Jr".
QString ProperCase(const QString& text) {
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = c.isSpace();
        }
    }
    return result;
}

SupervisionTick::SupervisionTick(ServerClient& responder, ServerClient& detector, ServerClient& bubble,
                                 NewMediaAlerts* alerts, Hooks hooks, QObject* parent)
    : QObject(parent), m_responder(responder), m_detector(detector), m_bubble(bubble), m_alerts(alerts),
      m_hooks(std::move(hooks)), m_timer(new QTimer(this)) {
    // 500 ms, so two ticks make one second.
    m_timer->setInterval(TickMs);
    // A tick restarts the timer when it is done, so ticks never overlap.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SupervisionTick::tick);
    // These are the values tick reads back through number(): the responder's upload and connection
    // state and its stored message count.
    m_responder.setStateRead(QStringLiteral("State"),
                             {QStringLiteral("Status"), QStringLiteral("ConnStatus"),
                              QStringLiteral("Percent"), QStringLiteral("CurrentFile"),
                              QStringLiteral("Messages")});
    m_detector.setStateRead(QStringLiteral("State"), {QStringLiteral("ExAlerts"), QStringLiteral("Notices")},
                            {QStringLiteral("NewItems"), QStringLiteral("FolderChanges")});
    m_bubble.setStateRead(QStringLiteral("State"),
                          {QStringLiteral("Status"), QStringLiteral("style"), QStringLiteral("BubbleOn")});
    // All three servers announce their changes under the same signal name.
    for (ServerClient* server : {&m_responder, &m_detector, &m_bubble})
        server->setChangeSignal(StateAnnouncer::signalName());
    // Every display branch of tick overwrites Status, so this text lasts only until the first
    // tick.
    m_display.Status = QStringLiteral("Starting...");
}

void SupervisionTick::start() {
    m_active = true;
    m_timer->start();
}

void SupervisionTick::stop() {
    m_active = false;
    m_timer->stop();
}

void SupervisionTick::tick() {
    ++m_ticks;
    // Alternates between 0 and 1, so the LED and the idle icon blink with a period of two ticks.
    m_ledPhase = 1 - m_ledPhase;
    countMessages();
    const int status = m_responder.number(QStringLiteral("Status"));
    const int percent = m_responder.number(QStringLiteral("Percent"));
    const int currentFile = m_responder.number(QStringLiteral("CurrentFile"));
    takeExAlerts();
    // 0 means no upload is shown. Taking the current file here lets showUpload's first upload tick
    // match the key and show the file's own name, instead of taking the "previous upload complete"
    // branch.
    if (m_shownUploadKey == 0)
        m_shownUploadKey = currentFile;
    takeBubbleAnswer();
    // QuietReferenceMs / TickMs is 10, so m_quietTicks climbs to 11 by the 11th tick and the quiet
    // period ends on the 12th, about six seconds in, unless endStartupQuiet ends it earlier.
    if (m_quietTicks <= QuietReferenceMs / TickMs)
        ++m_quietTicks;
    else
        m_startupQuiet = false;

    const int connStatus = m_responder.number(QStringLiteral("ConnStatus"));
    // Only connStatus 1 counts as connected; every other value takes the not-connected display.
    passConnection(connStatus);
    // A value read before the last start says nothing about the server since.
    superviseServers(connStatus != 1 && m_responder.isFresh());
    m_bubble.ensureRunning();
    if (connStatus != 1)
        showNotConnected();
    else if (status == 1)
        showUpload(currentFile, percent);
    else
        showIdle();
    // The LED blinks only while connected; otherwise it keeps the LightError set by
    // showNotConnected.
    if (connStatus == 1)
        m_display.Led = m_ledPhase ? TickDisplay::LightOn : TickDisplay::LightOff;
    // A directly connected slot that calls stop clears m_active before the check below, so the
    // timer is not restarted.
    Q_EMIT displayChanged(m_display);
    // The reads sent here are answered between ticks, and the next tick acts on those answers.
    refreshAll();
    if (m_active)
        m_timer->start();

    // A bubble whose state is not fresh counts as on, so no alert step runs while its answer is
    // unknown.
    const bool bubbleOn = m_bubble.number(QStringLiteral("BubbleOn")) != 0 || !m_bubble.isFresh();
    if (m_alerts && !m_startupQuiet && m_detector.isReady() && m_detector.isFresh() && m_bubble.isReady() &&
        !bubbleOn)
        m_alerts->AlertStep();
}

void SupervisionTick::countMessages() {
    // The responder stores the service's messages; the detector its notices of what the service refused.
    const MessagesSeen now{m_responder.pid(), m_responder.number(QStringLiteral("Messages")),
                           m_detector.number(QStringLiteral("Notices")), m_hooks.messageWrites(),
                           QDate::currentDate()};
    // The unreadCount hook is called only when one of the five snapshot fields moved: the
    // responder process, its stored count, the detector's notices, this program's writes, or the
    // date.
    if (now == m_messagesSeen)
        return;
    m_messagesSeen = now;
    m_display.MessagesWaiting = m_hooks.unreadCount() > 0;
    // The revision moves even when MessagesWaiting keeps its value, so listeners re-read what is
    // shown of the messages.
    ++m_display.MessagesRevision;
}

void SupervisionTick::takeExAlerts() {
    if (!m_detector.isReady() || !m_detector.isFresh() ||
        m_detector.number(QStringLiteral("ExAlerts")) <= 0 || m_exAlertsPending)
        return;
    // The pending flag blocks a second TakeExAlerts call while one is outstanding. The reply
    // callback clears it whatever the outcome.
    m_exAlertsPending = true;
    // Taken and cleared in one call, so an alert raised in between is not lost. The count read before is
    // stale from here on.
    m_detector.invoke(QStringLiteral("TakeExAlerts"), {}, ServerClient::CallTimeoutMs,
                      [this](bool ok, const QDBusMessage& reply) {
                          m_exAlertsPending = false;
                          // The balloon appears only when the call succeeded and its first reply
                          // argument is positive; it uses style 1 and a 10000 ms timeout.
                          if (ok && !reply.arguments().isEmpty() && reply.arguments().first().toInt() > 0)
                              Q_EMIT balloon(QStringLiteral("At least one file exceeds Solvary's single file "
                                                            "size limit. It will not be Netcast."),
                                             ProductName, 1, 10000);
                      });
}

void SupervisionTick::takeBubbleAnswer() {
    if (!m_bubble.isReady() || !m_bubble.isFresh())
        return;
    const int answer = m_bubble.number(QStringLiteral("Status"));
    if (answer == 0)
        return;
    const int style = m_bubble.number(QStringLiteral("style"));
    // Resetting Status to 0 keeps the same answer from being acted on again on the next tick.
    m_bubble.setValue(QStringLiteral("Status"), 0);
    if (m_alerts)
        m_alerts->ReactToBubbleClick(style == 0 ? answer : answer + 10);
}

void SupervisionTick::passConnection(int connStatus) {
    // The status is written only on a change. needsStart resets m_commStatusWritten to -1 when the
    // detector goes away, which forces a fresh write once it is back.
    if (!m_detector.isReady() || connStatus == m_commStatusWritten)
        return;
    m_commStatusWritten = connStatus;
    m_detector.setValue(QStringLiteral("CommStatus"), connStatus);
}

void SupervisionTick::StartServers(std::function<void()> done) {
    m_bubble.ensureRunning();
    m_startRound = true;
    // The chain runs as: detector launched, StartD answered, responder launched, StartR answered,
    // then m_startRound is cleared and done runs. m_startRound is set first so superviseServers
    // starts no competing round in the meantime.
    whenLaunched(m_detector, [this, done = std::move(done)] {
        callStart(m_detector, QStringLiteral("StartD"), m_detectorStarted, [this, done] {
            whenLaunched(m_responder, [this, done] {
                callStart(m_responder, QStringLiteral("StartR"), m_responderStarted, [this, done] {
                    m_startRound = false;
                    done();
                });
            });
        });
    });
}

void SupervisionTick::superviseServers(bool restart) {
    // Both checks run even during a round, because needsStart also relaunches a server whose
    // process is gone.
    const bool detectorDue = needsStart(m_detector, m_detectorStarted, restart);
    const bool responderDue = needsStart(m_responder, m_responderStarted, restart);
    if (m_startRound || (!detectorDue && !responderDue))
        return;
    m_startRound = true;
    // Every path through this lambda clears m_startRound, so a round always ends. For example,
    // with restart true and both servers ready, StartD runs, then StartR, then the flag is
    // cleared.
    const auto startResponder = [this, responderDue] {
        if (!responderDue) {
            m_startRound = false;
            return;
        }
        callStart(m_responder, QStringLiteral("StartR"), m_responderStarted,
                  [this] { m_startRound = false; });
    };
    if (detectorDue)
        callStart(m_detector, QStringLiteral("StartD"), m_detectorStarted, startResponder);
    else
        startResponder();
}

bool SupervisionTick::needsStart(ServerClient& server, bool& started, bool restart) {
    // A server that is not ready is marked not started, so it gets its start member again once it
    // is back. It is not due now because it cannot be called.
    if (!server.isReady()) {
        started = false;
        if (&server == &m_detector)
            m_commStatusWritten = -1;
        server.ensureRunning();
        return false;
    }
    return !started || restart;
}

void SupervisionTick::whenLaunched(ServerClient& server, std::function<void()> then) {
    server.ensureRunning();
    if (server.state() != ServerClient::State::Starting) {
        then();
        return;
    }
    // The connection is held in a shared_ptr so the lambda can disconnect itself. Any state other
    // than Starting, including a failed launch, runs then exactly once.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(&server, &ServerClient::stateChanged, this,
                       [waiting, then = std::move(then)](ServerClient::State state) {
                           if (state == ServerClient::State::Starting)
                               return;
                           QObject::disconnect(*waiting);
                           then();
                       });
}

void SupervisionTick::callStart(ServerClient& server, const QString& member, bool& started,
                                std::function<void()> next) {
    if (!server.isReady()) {
        next();
        return;
    }
    // Set before the reply arrives, so needsStart does not call the member again while the call is
    // under way.
    started = true;
    server.invoke(
        member, {}, StartTimeoutMs,
        [self = QPointer<SupervisionTick>(this), &server, next = std::move(next)](bool, const QDBusMessage&) {
            if (!self)
                return;
            server.invalidate();
            next();
        });
}

void SupervisionTick::showUpload(int currentFile, int percent) {
    // The antenna frame cycles 0 to 5; m_iconPhase alternates 0 and 2, so the tray icon flips
    // between IconIdle and IconTransmitting.
    m_display.Antenna = (m_display.Antenna + 1) % 6;
    m_iconPhase = 2 - m_iconPhase;
    m_display.TrayIcon = TickDisplay::Icon(m_iconPhase);
    m_display.ProgressVisible = true;
    QString name;
    if (m_shownUploadKey == currentFile) {
        // The name is trimmed and cut to NameLength characters before case is applied, and percent
        // is capped at 100.
        name = ProperCase(m_hooks.uploadFileName(currentFile).trimmed().left(NameLength));
        percent = std::min(percent, 100);
    } else {
        // The previous upload is shown once as complete.
        name = m_shownUploadName;
        // If key 7 was shown and currentFile becomes 8, this tick shows file 7's name at 100%, and
        // the next tick shows file 8.
        percent = 100;
    }
    m_shownUploadKey = currentFile;
    m_shownUploadName = name;
    m_display.Status = name;
    m_display.Progress = percent;
    m_display.ActionText = QStringLiteral("Transmitting...");
    m_display.ProgressText = QString::number(percent) + QStringLiteral("% done.");
    m_display.Tooltip = QStringLiteral("Transmitting ") + name + QLatin1Char(' ') + QString::number(percent) +
                        QStringLiteral("% done.");
}

void SupervisionTick::showIdle() {
    m_display.Antenna = 0;
    // The idle icon follows the LED phase, so it alternates between IconIdle and IconOn.
    m_display.TrayIcon = TickDisplay::Icon(m_ledPhase);
    m_display.ProgressVisible = false;
    m_display.Progress = 0;
    m_display.ActionText.clear();
    m_display.ProgressText.clear();
    m_display.Status = kRunning;
    m_display.Tooltip = ProductName;
    m_shownUploadKey = 0;
    m_shownUploadName.clear();
}

void SupervisionTick::showNotConnected() {
    // Progress, ProgressVisible and Antenna keep their last values.
    m_display.Status = kNotConnected;
    m_display.ActionText.clear();
    m_display.ProgressText.clear();
    m_display.TrayIcon = TickDisplay::IconError;
    m_display.Tooltip = QStringLiteral("Connection Problem...");
    m_display.Led = TickDisplay::LightError;
}

void SupervisionTick::refreshAll() {
    m_responder.refresh();
    m_detector.refresh();
    m_bubble.refresh();
}

} // namespace brv
