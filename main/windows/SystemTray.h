#pragma once

#include "TrayIcon.h"

#include <QIcon>
#include <array>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace brv {

// The tray icon in the desktop's notification area. Where the desktop has none the icon waits for one: the
// area often starts after the program (at login), and may close and start again while it runs. Meanwhile the
// status window stays the way to the program.
class SystemTray : public TrayIcon {
    Q_OBJECT
public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    static bool Available();
    // The menu the right button opens.
    void setMenu(QMenu* menu);

    bool AddIcon() override;
    bool RemoveIcon() override;
    bool Visible() const override;
    void setPicture(Picture picture) override;
    void setTooltip(const QString& text) override;
    QString Tooltip() const override;
    bool ShowBalloonTip(const QString& message, const QString& title, int style, int timeoutMs) override;

    // How often an added icon looks whether the notification area came or went.
    static constexpr int WatchMs = 1000;

private:
    void followArea();

    QSystemTrayIcon* m_icon;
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
