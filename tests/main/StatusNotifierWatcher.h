#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace brv::test {

// What KDE Plasma, GNOME's AppIndicator extension and other panels run on the session bus to host tray icons
// as StatusNotifierItems: the watcher that items register with, reporting a host that shows them. Published
// on this process's session bus while it lives.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    StatusNotifierWatcher();
    ~StatusNotifierWatcher() override;

    bool published() const { return m_published; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // The items as "service/path".
    QStringList items() const { return m_items; }
    // A click on the item as the panel passes it on: the item's Activate at a point of the screen. False when
    // the item did not answer.
    bool activate(const QString& item, int x, int y) const;
    // A property of the item (org.kde.StatusNotifierItem); invalid when the item did not answer.
    QVariant itemProperty(const QString& item, const QString& name) const;

    // The item's menu as a panel reads it (com.canonical.dbusmenu at the item's Menu object): the labels of
    // its entries, submenus' entries included, without their access-key marks.
    QStringList menuLabels(const QString& item) const;
    // A click on the menu entry of that label as the panel passes it on. False when there is no such entry or
    // the item did not answer.
    bool clickMenu(const QString& item, const QString& label) const;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

private:
    bool m_published = false;
    QStringList m_items;
};

} // namespace brv::test
