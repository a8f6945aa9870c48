#pragma once

#include <QObject>
#include <QString>

class QMenu;

namespace brv {

// The notification-area icon of the status window, kept apart from any one desktop's tray so the window can
// live without one. Texts are cut to what the notification area takes.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum Button { Left = 0, Right = 1 };
    enum class Picture { Idle = 0, On = 1, Transmitting = 2, Error = 3 };
    static constexpr int TooltipLength = 127;
    static constexpr int BalloonTextLength = 255;
    static constexpr int BalloonTitleLength = 63;

    using QObject::QObject;

    // False when the icon is already added or there is no notification area; then the icon comes as soon as
    // a notification area appears (VisibleChanged).
    virtual bool AddIcon() = 0;
    // False when it was not added. The icon no longer follows the notification area.
    virtual bool RemoveIcon() = 0;
    virtual bool Visible() const = 0;
    virtual void setPicture(Picture picture) = 0;
    virtual void setTooltip(const QString& text) = 0;
    virtual QString Tooltip() const = 0;
    // The menu that a right click on the icon opens, however the desktop hosts the icon: a panel that hosts
    // it over the bus reads the menu from the program and shows it itself.
    virtual void setContextMenu(QMenu* menu) = 0;
    // False while the icon is not added. Style 1: the information icon.
    virtual bool ShowBalloonTip(const QString& message, const QString& title, int style, int timeoutMs) = 0;

Q_SIGNALS:
    // A click on the icon as the desktop's panel reports it: a panel that hosts icons over the bus reports a
    // click, never a double click.
    void Clicked();
    void DoubleClick(int button);
    void MouseDown(int button);
    void BalloonTimeout();
    void BalloonClicked();
    void BalloonHide();
    // An added icon came with a notification area that appeared, or went with one that closed.
    void VisibleChanged(bool visible);
};

} // namespace brv
