#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace brv {

// The small wait window of the modes that work without a window of their own ("Removing channel. Please
// wait..."). A framed window with a title and a task-bar button, so that the user finds it again when another
// window has come over it; it comes to the front once, without taking the keyboard, and then behaves as an
// ordinary window, so the boxes of the wait come over it. It stays until the wait is over: there is nothing
// to cancel, so it asks for no close box and a close from the window manager is ignored.
class FrmMessage : public QWidget {
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("Brisvane Wizard");

    explicit FrmMessage(QWidget* parent = nullptr);
    void setText(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_label;
    QTimer m_front;
};

// Shows the wait window with the text without waiting; there is one at a time.
void ShowWaitMessage(const QString& text);
// Closes the wait window and the folder preparation window where shown.
void CloseMessageForms();
// The wait window shown now, or null.
FrmMessage* CurrentWaitMessage();
// Makes this wait window the one the modes show while they wait on the service (WaitMessage).
void InstallWaitMessage();

} // namespace brv
