#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace brv {

class NewMediaAlerts;
class ServerClient;

// What the status window and the tray icon show after a tick.
struct TickDisplay {
    enum Light { LightOff = 0, LightOn = 1, LightError = 3 };
    enum Icon { IconIdle = 0, IconOn = 1, IconTransmitting = 2, IconError = 3 };

    QString Status;
    QString ActionText;
    QString ProgressText;
    bool ProgressVisible = false;
    int Progress = 0;
    Light Led = LightOff;
    Icon TrayIcon = IconIdle;
    QString Tooltip;
    // The antenna frame shown, 0 to 5.
    int Antenna = 0;
    bool MessagesWaiting = false;
    // Moves each time the unread messages were counted again: what is shown of them may have changed.
    quint64 MessagesRevision = 0;
};

// The tray program's supervision of its three servers, every 500 ms: the responder's connection and upload
// state is shown and handed to the detector, both are started again while the service cannot be reached
// (and started from the program folder when their process is gone), the bubble's answers are acted on and
// the alerts raised. Every call is asynchronous: a tick acts on what the servers answered before it and
// sends its reads for the next one, so a server that hangs holds nothing up.
class SupervisionTick : public QObject {
    Q_OBJECT
public:
    static constexpr int TickMs = 500;
    static constexpr int QuietReferenceMs = 5000;
    static constexpr int NameLength = 40;
    static constexpr int StartTimeoutMs = 150'000;
    static inline const QString ProductName = QStringLiteral("Brisvane Transmitter");

    struct Hooks {
        // Unread messages in the message center.
        std::function<int()> unreadCount = [] { return 0; };
        // This program's own changes of the messages so far (MessageWrites).
        std::function<quint64()> messageWrites = [] { return quint64(0); };
        // The name of the file an Uploads row sends; empty when unknown.
        std::function<QString(int uploadKey)> uploadFileName = [](int) { return QString(); };
    };

    SupervisionTick(ServerClient& responder, ServerClient& detector, ServerClient& bubble,
                    NewMediaAlerts* alerts, Hooks hooks, QObject* parent = nullptr);

    // The servers' first start, in order: the bubble's program, then the detector with StartD and, once
    // StartD has answered, the responder with StartR. A server whose program cannot be started is passed over
    // (the tick looks for it again). Returns at once; done runs when the last start has answered.
    void StartServers(std::function<void()> done);
    void start();
    void stop();
    bool isRunning() const { return m_active; }
    // One tick; the timer calls it.
    void tick();

    // The start-up quiet period: no alert is raised before it ends.
    bool startupQuiet() const { return m_startupQuiet; }
    void endStartupQuiet() { m_startupQuiet = false; }
    const TickDisplay& display() const { return m_display; }
    int ticks() const { return m_ticks; }

Q_SIGNALS:
    void displayChanged(const brv::TickDisplay& display);
    void balloon(const QString& text, const QString& title, int style, int timeoutMs);

private:
    void takeExAlerts();
    void takeBubbleAnswer();
    void passConnection(int connStatus);
    // Starts a server whose process is gone and (re)starts the servers' service work when asked or when one
    // is new: StartD first, StartR only once StartD has answered, and no new round while one is under way.
    void superviseServers(bool restart);
    bool needsStart(ServerClient& server, bool& started, bool restart);
    // Runs then once the server's program has taken its bus name, or could not be started.
    void whenLaunched(ServerClient& server, std::function<void()> then);
    // Calls the server's start member when it runs, then goes on with next; next runs at once without it.
    void callStart(ServerClient& server, const QString& member, bool& started, std::function<void()> next);
    void showUpload(int currentFile, int percent);
    void showIdle();
    void showNotConnected();
    void refreshAll();
    // Counts the unread messages again when they may have changed: the responder has stored one (or is
    // another process now), this program changed one, or a new day may have made one expire.
    void countMessages();

    ServerClient& m_responder;
    ServerClient& m_detector;
    ServerClient& m_bubble;
    NewMediaAlerts* m_alerts;
    Hooks m_hooks;
    QTimer* m_timer;
    TickDisplay m_display;
    bool m_active = false;
    int m_ticks = 0;
    int m_ledPhase = 0;
    int m_iconPhase = 0;
    int m_shownUploadKey = 0;
    QString m_shownUploadName;
    bool m_startupQuiet = true;
    int m_quietTicks = 0;
    int m_commStatusWritten = -1;
    bool m_exAlertsPending = false;
    bool m_startRound = false;
    bool m_responderStarted = false;
    bool m_detectorStarted = false;
    struct MessagesSeen {
        qint64 responder = -1;
        int stored = 0;
        int notices = 0;
        quint64 writes = 0;
        QDate day;
        bool operator==(const MessagesSeen&) const = default;
    };
    MessagesSeen m_messagesSeen;
};

// Every word's first letter upper case, the other letters lower case.
QString ProperCase(const QString& text);

} // namespace brv
