#include "FrmMessage.h"

#include "CenterForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace brv {

namespace {

QPointer<FrmMessage> g_waitMessage;

} // namespace

FrmMessage::FrmMessage(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("background-color: #E2E2E2;"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_label);
    resize(465, 60);
    CenterForm(*this);
    // On top once, to come to the front, then an ordinary window.
    QTimer::singleShot(10, this, [this] {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        // Changing the flags hides the window; a window closed meanwhile stays closed.
        if (shown)
            show();
    });
}

void FrmMessage::setText(const QString& text) {
    m_label->setText(text);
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
    if (g_waitMessage)
        g_waitMessage->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("FrmPrepMessage") && window->isVisible())
            window->close();
    }
    QApplication::processEvents();
}

FrmMessage* CurrentWaitMessage() {
    return g_waitMessage.data();
}

} // namespace brv
