#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace brv {

// The small borderless wait window of the modes that work without a window of their own ("Removing
// channel. Please wait..."). It comes to the front once and then behaves as an ordinary window.
class FrmMessage : public QWidget {
    Q_OBJECT
public:
    explicit FrmMessage(QWidget* parent = nullptr);
    void setText(const QString& text);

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
