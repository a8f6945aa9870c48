/*
 * Keeps a single non-modal wait window, created on demand by ShowWaitMessage. It is reached
 * through a guarded pointer that drops to null once the window, deleted on close, is gone.
 * WaitWindow passes the wait hook's show, close and shown calls through to it, and
 * InstallWaitMessage registers that adapter as the current hook.
 */
#include "FrmMessage.h"

#include "BRV_UI_API.h"
#include "CenterForm.h"
#include "WizardHooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace brv {

namespace {

// This is null when no wait window exists; the next ShowWaitMessage then makes a fresh one.
QPointer<FrmMessage> g_waitMessage;

void closeWaitMessage() {
    if (g_waitMessage)
        g_waitMessage->close();
}

// The wait window as the modes' hook shows it.
class WaitWindow : public WaitMessage {
public:
    void Show(const QString& text) override { ShowWaitMessage(text); }
    void Close() override {
        closeWaitMessage();
        QApplication::processEvents();
    }
    bool Shown() const override { return g_waitMessage && g_waitMessage->isVisible(); }
};

} // namespace

// The hints give no close button, and closeEvent refuses window-manager closes, so only code ends
// the wait.
FrmMessage::FrmMessage(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmMessage"));
    setWindowTitle(Title);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("background-color: #E2E2E2;"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_label);
    setFixedSize(465, 60);
    CenterForm(*this);
    // On top once, to come to the front, then an ordinary window.
    SetTopMost(*this, true);
    m_front.setSingleShot(true);
    m_front.setInterval(10);
    connect(&m_front, &QTimer::timeout, this, [this] { SetTopMost(*this, false); });
    m_front.start();
}

// Closes from code are not spontaneous and still go through, which is how closeWaitMessage ends
// the window.
void FrmMessage::closeEvent(QCloseEvent* event) {
    // The window manager's close (Alt+F4) would leave the wait going on unseen.
    if (event->spontaneous())
        event->ignore();
}

void FrmMessage::setText(const QString& text) {
    m_label->setText(text);
    // The label is painted at once, since the caller may be busy and not return to the event loop
    // for a while.
    m_label->repaint();
}

void ShowWaitMessage(const QString& text) {
    if (!g_waitMessage)
        g_waitMessage = new FrmMessage();
    g_waitMessage->setText(text);
    g_waitMessage->show();
    QApplication::processEvents();
}

void CloseMessageForms() {
    closeWaitMessage();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("FrmPrepMessage") && window->isVisible())
            window->close();
    }
    QApplication::processEvents();
}

FrmMessage* CurrentWaitMessage() {
    return g_waitMessage.data();
}

void InstallWaitMessage() {
    // This static adapter lives for the whole program, so the pointer handed to setCurrent never
    // dangles.
    static WaitWindow window;
    WaitMessage::setCurrent(&window);
}

} // namespace brv
