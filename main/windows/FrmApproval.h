#pragma once

#include <QDialog>

namespace brv {

struct TrayContext;

// Shown while the service has not approved the account (a child's account waits for a parent). Unloading it
// for any reason sets DialogCancelled; a cancel or close also emits cancelled, which ends the wait.
class FrmApproval : public QDialog {
    Q_OBJECT
public:
    explicit FrmApproval(TrayContext& context, QWidget* parent = nullptr);

Q_SIGNALS:
    void cancelled();

protected:
    void done(int result) override;

private:
    TrayContext& m_context;
};

} // namespace brv
