#pragma once

#include "TrayIcon.h"

#include <QIcon>
#include <array>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace brv {

class DesktopNotifications;

// The tray icon in the desktop's notification area. Where the desktop has none the icon waits for one: the
// area often starts after the program (at login), and may close and start again while it runs. Meanwhile the
// status window stays the way to the program.
class SystemTray : public TrayIcon {
    Q_OBJECT
public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    static bool Available();

    bool AddIcon() override;
    bool RemoveIcon() override;
    bool Visible() const override;
    void setContextMenu(QMenu* menu) override;
    void setPicture(Picture picture) override;
    void setTooltip(const QString& text) override;
    QString Tooltip() const override;
    bool ShowBalloonTip(const QString& message, const QString& title, int style, int timeoutMs) override;

    // How often an added icon looks whether the notification area came or went.
    static constexpr int WatchMs = 1000;

private:
    void followArea();

    // Decided, as Qt decides it, before the icon is made: a panel hosts the icon over the bus. Its balloons
    // then go to the desktop's notification service, so that the icon keeps its own picture meanwhile.
    const bool m_overBus;
    QSystemTrayIcon* m_icon;
    DesktopNotifications* m_notifications;
    QTimer* m_watch;
    // AddIcon was called and RemoveIcon was not.
    bool m_wanted = false;
    QTimer* m_balloon;
    QString m_tooltip;
    // Each picture drawn once; the icon is set again only when the picture changes.
    std::array<QIcon, 4> m_pictures;
    Picture m_picture = Picture::Idle;
};

} // namespace brv
