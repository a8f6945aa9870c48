#pragma once

#include <QDialog>
#include <chrono>

class QGroupBox;
class QLineEdit;
class QTimer;

namespace brv {

class ServicePages;
class ServicePageView;
class WebFetch;
struct TrayContext;

// The sign-in window: an existing account signs in, or a new one is requested through the account window.
// Accepted after a sign-in or sign-up with DialogCancelled cleared; rejected when cancelled or closed.
// Topmost for its first 10 s, or until "Sign Up" is pressed. Its introduction page is the file "intro.htm" of
// the program folder, dressed with the service's style sheet when that arrives.
class FrmSignOn : public QDialog {
    Q_OBJECT
public:
    static constexpr int TopMostMs = 10000;
    // The introduction page's style sheet is small; without it in time the page stays plain.
    static constexpr qint64 StyleSheetMaxBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds StyleSheetDeadline{20'000};

    FrmSignOn(TrayContext& context, ServicePages& pages, QWidget* parent = nullptr);

public Q_SLOTS:
    void reject() override;

private:
    void signIn();
    void signUp();
    void loadIntroduction();

    TrayContext& m_context;
    ServicePages& m_pages;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QGroupBox* m_signUpFrame;
    QGroupBox* m_signInFrame;
    ServicePageView* m_intro;
    WebFetch* m_styleFetch;
    QString m_introHtml;
    QTimer* m_topMostTimer;
    bool m_busy = false;
};

} // namespace brv
