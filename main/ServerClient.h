#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QTimer;

namespace brv {

// The tray program's side of one component server on the session bus. Nothing here blocks: the program is
// started from the program folder and its bus name watched; every call is asynchronous with a deadline, and
// the state read last stays in place while the server has not answered. A read that was on its way when this
// side changed the server's state (a property written, a key removed) is dropped, so a stale value never
// undoes the change. Member names are matched without regard to case, as the servers' members are.
//
// A refresh is one call of the server's state member, whose answer carries every value the tick reads, in
// order; lists follow a revision and come along only when they changed since the revision this side holds. A
// server that announces its changes is read only after it announced one.
class ServerClient : public QObject {
    Q_OBJECT
public:
    enum class State { Absent, Starting, Ready };
    static constexpr int CallTimeoutMs = 400;
    static constexpr int LaunchTimeoutMs = 30'000;

    using Done = std::function<void(bool ok, const QDBusMessage& reply)>;

    ServerClient(const QString& busName, const QString& programPath, QObject* parent = nullptr);

    const QString& busName() const { return m_busName; }
    State state() const { return m_state; }
    bool isReady() const { return m_state == State::Ready; }
    // The process id of the name's owner when it appeared; 0 while absent.
    qint64 pid() const { return m_pid; }

    // Starts the program when its name has no owner and nothing was started yet; stateChanged follows.
    void ensureRunning();

    // The member every refresh calls and the names of the values its answer carries, in order. With lists,
    // the member takes the lists' revision this side holds, and the values are followed by the server's
    // revision and the lists, which are empty when that revision is the one sent.
    void setStateRead(const QString& member, const QStringList& values, const QStringList& lists = {});
    // The signal by which the server says that its state member would answer something new: once it is
    // subscribed, a refresh after a fresh read sends nothing until the server has sent it.
    void setChangeSignal(const QString& signal);
    // Calls the state member unless a fresh read holds what the server would answer; a read still pending is
    // not sent again. refreshed follows a read.
    void refresh();
    QVariant value(const QString& name) const;
    int number(const QString& name) const { return value(name).toInt(); }
    QList<int> list(const QString& member) const { return m_lists.value(member.toLower()); }
    // True once a read sent after the last change of this side has come back.
    bool isFresh() const { return m_freshGeneration == m_generation; }

    // Writes a property; the value read so far takes it at once.
    void setValue(const QString& name, const QVariant& value);
    // Calls a member. changesState: the server's state changes with it, so reads under way are dropped.
    void invoke(const QString& member, const QVariantList& args, int timeoutMs, Done done = {},
                bool changesState = true);
    // Takes a key out of a list read so far, as the server does on its side; the lists are read whole again.
    void dropFromList(const QString& member, int key);
    // Drops the reads on their way: the values are read again from the server.
    void invalidate() { ++m_generation; }

Q_SIGNALS:
    void stateChanged(brv::ServerClient::State state);
    void refreshed();

private Q_SLOTS:
    void changeAnnounced() { m_changeAnnounced = true; }

private:
    void setState(State state);
    void nameAppeared();
    void nameGone();
    void takeState(const QList<QVariant>& answer, quint32 revisionSent);

    QString m_busName;
    QString m_programPath;
    State m_state = State::Absent;
    qint64 m_pid = 0;
    QDBusServiceWatcher* m_watcher;
    QTimer* m_launchDeadline;
    QString m_stateMember;
    QStringList m_valueNames;
    QStringList m_listNames;
    QHash<QString, QVariant> m_values;
    QHash<QString, QList<int>> m_lists;
    // 0: no lists held, so the server sends them whatever its revision.
    quint32 m_listsRevision = 0;
    bool m_reading = false;
    bool m_changeSubscribed = false;
    bool m_changeAnnounced = false;
    quint64 m_generation = 0;
    quint64 m_freshGeneration = quint64(-1);
};

} // namespace brv
