#include "SystemTray.h"

#include "DesktopNotifications.h"
#include "NotificationAreaWatch.h"
#include "TrayPictures.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>

namespace brv {

SystemTray::SystemTray(QObject* parent)
    : TrayIcon(parent), m_overBus(DesktopNotifications::StatusNotifierHostRegistered()),
      m_icon(new QSystemTrayIcon(this)), m_notifications(new DesktopNotifications(this)),
      m_watch(new QTimer(this)), m_balloon(new QTimer(this)) {
    m_icon->setIcon(TrayPicture(0));
    // Qt does not tell an application when the notification area comes or goes: what the window system says
    // of it is heard at once, and the icon looks again now and then for areas it says nothing of.
    m_watch->setInterval(WatchMs);
    connect(m_watch, &QTimer::timeout, this, &SystemTray::followArea);
    connect(new NotificationAreaWatch(this), &NotificationAreaWatch::mayHaveChanged, this,
            &SystemTray::followArea);
    m_balloon->setSingleShot(true);
    // The notification area does not say when a balloon goes: its time-out stands for that.
    connect(m_balloon, &QTimer::timeout, this, [this] {
        Q_EMIT BalloonTimeout();
        Q_EMIT BalloonHide();
    });
    const auto balloonClicked = [this] {
        m_balloon->stop();
        Q_EMIT BalloonClicked();
        Q_EMIT BalloonHide();
    };
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, balloonClicked);
    connect(m_notifications, &DesktopNotifications::clicked, this, balloonClicked);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            Q_EMIT DoubleClick(Left);
            break;
        case QSystemTrayIcon::Trigger:
            Q_EMIT MouseDown(Left);
            Q_EMIT Clicked();
            break;
        case QSystemTrayIcon::Context:
            Q_EMIT MouseDown(Right);
            break;
        default:
            break;
        }
    });
}

SystemTray::~SystemTray() {
    RemoveIcon();
}

bool SystemTray::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::setContextMenu(QMenu* menu) {
    m_icon->setContextMenu(menu);
}

bool SystemTray::AddIcon() {
    if (m_icon->isVisible())
        return false;
    m_wanted = true;
    m_watch->start();
    if (!Available())
        return false;
    m_icon->show();
    return true;
}

bool SystemTray::RemoveIcon() {
    m_wanted = false;
    m_watch->stop();
    if (!m_icon->isVisible())
        return false;
    m_icon->hide();
    return true;
}

void SystemTray::followArea() {
    const bool available = Available();
    if (!m_wanted || available == m_icon->isVisible())
        return;
    m_icon->setVisible(available);
    Q_EMIT VisibleChanged(available);
}

bool SystemTray::Visible() const {
    return m_icon->isVisible();
}

void SystemTray::setPicture(Picture picture) {
    if (picture == m_picture)
        return;
    m_picture = picture;
    QIcon& icon = m_pictures.at(size_t(picture));
    if (icon.isNull())
        icon = TrayPicture(int(picture));
    m_icon->setIcon(icon);
}

void SystemTray::setTooltip(const QString& text) {
    const QString tooltip = text.left(TooltipLength);
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    // File names and texts in the tip show as they stand: a tip that looks like HTML is shown as HTML, which
    // can name files of this computer.
    m_icon->setToolTip(Qt::mightBeRichText(m_tooltip) ? Qt::convertFromPlainText(m_tooltip) : m_tooltip);
}

QString SystemTray::Tooltip() const {
    return m_tooltip;
}

bool SystemTray::ShowBalloonTip(const QString& message, const QString& title, int style, int timeoutMs) {
    if (!m_icon->isVisible())
        return false;
    if (m_overBus)
        m_notifications->show(title.left(BalloonTitleLength), message.left(BalloonTextLength),
                              style == 1 ? QStringLiteral("dialog-information") : QString(), timeoutMs);
    else
        m_icon->showMessage(title.left(BalloonTitleLength), message.left(BalloonTextLength),
                            style == 1 ? QSystemTrayIcon::Information : QSystemTrayIcon::NoIcon, timeoutMs);
    m_balloon->start(timeoutMs);
    return true;
}

} // namespace brv
