#pragma once

#include <QObject>
#include <QString>

namespace brv {

// The desktop's notification service on the session bus, for a program whose tray icon a panel hosts over the
// bus: Qt shows a balloon of such an icon by marking the icon as needing attention, which panels show as the
// message's icon in place of the program's, so the balloon goes to the service directly. A desktop without
// the service shows nothing.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Whether a panel on the session bus hosts tray icons as StatusNotifierItems: Qt asks the same when a
    // program's first tray icon is made, and hosts it over the bus from then on if so.
    static bool StatusNotifierHostRegistered();

    // Shows the notification in place of the one shown before; iconName is a theme icon's name or empty.
    void show(const QString& title, const QString& text, const QString& iconName, int timeoutMs);

Q_SIGNALS:
    // The user clicked the notification shown last.
    void clicked();

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    uint m_shown = 0;
};

} // namespace brv
