#pragma once

#include <QDialog>

class QLineEdit;
class QTimer;
class QTextBrowser;

namespace brv {

class ServicePages;
struct TrayContext;

// The sign-in window: an existing account signs in, or a new one is requested through the account window.
// Accepted after a sign-in or sign-up with DialogCancelled cleared; rejected when cancelled or closed.
// Topmost for its first 10 s, or until "Sign Up" is pressed.
class FrmSignOn : public QDialog {
    Q_OBJECT
public:
    static constexpr int TopMostMs = 10000;

    FrmSignOn(TrayContext& context, ServicePages& pages, QWidget* parent = nullptr);

private:
    void signIn();
    void signUp();
    void cancel();
    void loadIntroduction();

    TrayContext& m_context;
    ServicePages& m_pages;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QTextBrowser* m_intro;
    QTimer* m_topMostTimer;
};

} // namespace brv
