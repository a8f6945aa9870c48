#pragma once

#include <QObject>
#include <QString>

namespace brv {

// Owns a mode's window name for the run: one wizard per mode, and what other programs look for. A second
// start of the mode asks the running one to raise its wait window, so a wizard that works without a window of
// its own is not taken for one nobody can see.
class WizardInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv.wizard.instance")
public:
    explicit WizardInstance(const QString& title);
    ~WizardInstance() override;
    WizardInstance(const WizardInstance&) = delete;
    WizardInstance& operator=(const WizardInstance&) = delete;

    // Another process runs the mode. Without a session bus nobody can be asked, so the wizard runs unclaimed.
    bool taken() const;
    // Asks the wizard that runs the mode to raise its wait window; true when it did.
    bool raiseRunning() const;

public Q_SLOTS:
    // Raises the wait window when one is shown; false when there is none.
    bool Raise();

private:
    QString m_name;
    bool m_claimed = false;
};

} // namespace brv
