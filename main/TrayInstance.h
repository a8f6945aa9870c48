#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace brv {

// Owns the tray program's window name for the run: one tray program per user. A second start asks the
// running one to show its status window, which may be out of reach: minimized on a desktop without a task
// bar, put away into a notification area that never hands back a click, or behind other windows.
class TrayInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv.tray.instance")
public:
    // Claims the name of the window of that title.
    explicit TrayInstance(const QString& title);
    ~TrayInstance() override;
    TrayInstance(const TrayInstance&) = delete;
    TrayInstance& operator=(const TrayInstance&) = delete;

    // This program owns the name: no other tray program runs.
    bool owned() const { return m_owned; }
    // What shows the status window; false when there is none yet.
    void setShowWindow(std::function<bool()> show) { m_show = std::move(show); }
    // Asks the tray program that runs to show its status window; true when it did.
    bool showRunning() const;

public Q_SLOTS:
    bool ShowWindow();

private:
    QString m_name;
    bool m_owned = false;
    std::function<bool()> m_show;
};

} // namespace brv
