#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

namespace brv {

// Lets a server's reader skip reads that would bring nothing new: when the values its state member returns
// differ from those it returned last, the server sends the signal StateChanged once, and again only after
// the next read. The values are compared whenever the program's event loop wakes and before it sleeps, so
// every change is caught, whatever made it, and a server at rest does nothing at all for its readers.
class StateAnnouncer : public QObject {
    Q_OBJECT
public:
    using Values = std::function<QVariantList()>;

    static QString signalName() { return QStringLiteral("StateChanged"); }

    // interface: the server's interface, under which the signal leaves from its object on that connection.
    StateAnnouncer(const QString& interface, Values values,
                   const QDBusConnection& connection = QDBusConnection::sessionBus(),
                   QObject* parent = nullptr);

    // The state member calls it as it answers: later values are measured against the ones answered now.
    void read();

private:
    void look();

    QString m_interface;
    Values m_values;
    QDBusConnection m_connection;
    QVariantList m_answered;
    // Nobody has read yet, or a change was announced since the last read: nothing more to say.
    bool m_quiet = true;
};

} // namespace brv
