#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace brv {

// The server programs publish one object each on the user's session bus, under a bus name that is also the
// name of its interface ("brv_tx_detect.command", say). The object's public slots and properties are its
// members; a class declares Q_CLASSINFO("D-Bus Interface", <bus name>) to export them under that name.
class BusService {
public:
    static QString objectPath() { return QStringLiteral("/"); }

    // The name a program owns while it shows the window of that title, so other programs can find the window
    // ("Brisvane Transmitter" gives "brv.window.Brisvane_Transmitter"): every character but an ASCII letter
    // or digit becomes "_".
    static QString windowName(const QString& title);
    // Whether some program shows the window of that title, that is owns its window name.
    static bool isWindowShown(const QString& title);
    // Claims the name without publishing an object. False when another process owns it or there is no bus.
    static bool claim(const QString& busName);
    static void release(const QString& busName);

    // Registers the object and claims the name. False, with the reason, when the bus cannot be reached or
    // another process already owns the name.
    static bool publish(const QString& busName, QObject* object, QString* error = nullptr);
    static void unpublish(const QString& busName);
    static bool hasOwner(const QString& busName);
    // Calls a member without arguments on the object the name's owner publishes: its answer, yes or no; no
    // when nobody answers within the time.
    static bool askOwner(const QString& busName, const QString& interface, const QString& member,
                         int timeoutMs);
    // The process id of the name's owner; 0 when it has none.
    static qint64 ownerPid(const QString& busName);

    // Calls a member of the server under that name without waiting for it or starting it: nothing happens
    // when the server does not run.
    static void tell(const QString& busName, const QString& member);

    // Starts the program (an argument list, never a shell) unless the name already has an owner, then waits
    // until it has one, letting this program's events run. False when the name has no owner in time.
    static bool ensureStarted(const QString& busName, const QString& programPath,
                              const QStringList& arguments, int timeoutMs);
};

} // namespace brv
