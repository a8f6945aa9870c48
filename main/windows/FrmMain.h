#pragma once

#include "SupervisionTick.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace brv {

class NewMediaAlerts;
class ServerClient;
class TrayIcon;
class TrayMain;

// The status window: the status line, the upload progress and the antenna, the tray icon and the two menus,
// over the supervision tick. Closing it (after the question) ends the whole system.
class FrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int WidthPx = 312;
    static constexpr int HeightPx = 308;
    static constexpr int StatusLeft = 8;
    static constexpr int StatusTop = 196;
    static constexpr int LinkLeft = 16;
    static constexpr int LinkTop = 176;

    // The tray icon may be one that is never added (no notification area): the window then stays reachable.
    FrmMain(TrayMain& tray, std::unique_ptr<TrayIcon> trayIcon, QWidget* parent = nullptr);
    ~FrmMain() override;

    // Opens the program's service session (the warning window when it cannot) and starts the servers and the
    // tick; returns once the session is open, while the servers start. False when the start failed: the
    // status window and every other window are closed then, and the program is to end.
    bool Startup();
    void AddStatus(const QString& text);

    SupervisionTick* tick() const { return m_tick.get(); }
    TrayIcon& trayIcon() const { return *m_tray; }
    QMenu* popupMenu() const { return m_popup; }
    QMenu* rightMenu() const { return m_right; }
    // Asks the question of the close button; true when the system was shut down.
    bool AskAndClose();
    // The whole system ends; the program quits half a second later.
    void Shutdown();
    // Shown normally, in front and with the keyboard, as a click on the tray icon or a second start asks.
    void bringBack();

Q_SIGNALS:
    void shutDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void apply(const TickDisplay& display);
    void linkClicked();
    void CheckForUpdates();
    void minimizeWindow();
    void rememberMinimized(bool minimized);
    // Shown normally and in front, put back on the screen when it was left beyond it.
    void showOnScreen();
    void StartFailed();
    void UnloadOtherWindows();
    void SaveWindowPos();
    void placeWindow();
    void ShowAbout();

    TrayMain& m_trayMain;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<ServerClient> m_responder;
    std::unique_ptr<ServerClient> m_detector;
    std::unique_ptr<ServerClient> m_bubble;
    std::unique_ptr<NewMediaAlerts> m_alerts;
    std::unique_ptr<SupervisionTick> m_tick;
    QLabel* m_status = nullptr;
    QLabel* m_action = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_antenna = nullptr;
    QLabel* m_led = nullptr;
    QMenu* m_popup = nullptr;
    QMenu* m_right = nullptr;
    QToolButton* m_menuButton = nullptr;
    // The pictures drawn so far and the ones on screen; -1: none set by a tick yet.
    std::array<QPixmap, 6> m_antennaFrames;
    std::array<QPixmap, TickDisplay::LightError + 1> m_lights;
    int m_shownAntenna = -1;
    int m_shownLed = -1;
    int m_linkKey = 0;
    bool m_messagesWaiting = false;
    quint64 m_messagesRevision = 0;
    // What the link shown was worked out from; none before the first.
    struct LinkInputs {
        bool updateAvailable;
        bool messagesWaiting;
        quint64 messagesRevision;
        bool operator==(const LinkInputs&) const = default;
    };
    std::optional<LinkInputs> m_linkInputs;
    bool m_startFailed = false;
    bool m_shuttingDown = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace brv
