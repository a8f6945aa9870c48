#include "FrmPrepMessage.h"

#include "CenterForm.h"
#include "KeyboardClaim.h"
#include "Prompter.h"
#include "WizardProgram.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <memory>

namespace brv {

FrmPrepMessage::FrmPrepMessage(DbConnection& db, cExclusionMgr& exclusions, const QString& folderPath,
                               QWidget* parent)
    : QDialog(parent, Qt::Tool), m_preparation(db, exclusions), m_path(folderPath),
      m_folderLabel(new QLabel(this)), m_statusLabel(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)), m_typedInto(QApplication::activeWindow()) {
    setObjectName(QStringLiteral("FrmPrepMessage"));
    setWindowTitle(QStringLiteral("Preparing Folder for Netcasting..."));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setStyleSheet(QStringLiteral("QDialog { background-color: #E2E2E2; }"));
    auto* intro =
        new QLabel(QStringLiteral("The following folder is being prepared for Netcasting. To cancel, "
                                  "click the 'Cancel' button."),
                   this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    // Folder and file names show as they stand, never as HTML that could name other files.
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_folderLabel->setText(folderPath);
    m_folderLabel->setObjectName(QStringLiteral("Label2"));
    m_statusLabel->setObjectName(QStringLiteral("Label3"));
    m_cancel->setObjectName(QStringLiteral("ctButton1"));
    // Typed keys pass the window by, so none of them may press Cancel; the mouse, Escape and Alt+C do.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(intro, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), this), 1, 0);
    grid->addWidget(m_folderLabel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Status:"), this), 2, 0);
    grid->addWidget(m_statusLabel, 2, 1);
    grid->addWidget(m_cancel, 3, 1, Qt::AlignRight);
    setMinimumWidth(480);
    CenterForm(*this);

    connect(m_cancel, &QPushButton::clicked, this, &FrmPrepMessage::cancel);
    m_start.setSingleShot(true);
    m_start.setInterval(10);
    connect(&m_start, &QTimer::timeout, this, &FrmPrepMessage::prepare);
    m_minimumShown.setSingleShot(true);
    m_minimumShown.setTimerType(Qt::PreciseTimer);
    m_minimumShown.setInterval(kMinimumShowMs);
    connect(&m_minimumShown, &QTimer::timeout, this, &FrmPrepMessage::minimumTimeShown);
    m_uiUpdate.setInterval(100);
    connect(&m_uiUpdate, &QTimer::timeout, this, &FrmPrepMessage::updateStatus);
    m_start.start();
    m_minimumShown.start();
    m_uiUpdate.start();
}

void FrmPrepMessage::prepare() {
    m_running = true;
    m_folderKey = m_preparation.PrepareFolder(m_path, m_isNew);
    m_running = false;
    m_prepDone = true;
    if (m_cancelled) {
        // Cancelled while it ran: the preparation stopped at its next file and undid itself.
        if (m_folderKey > 0)
            m_preparation.Rollback(m_folderKey);
        m_folderKey = PrepAborted;
        return;
    }
    updateStatus();
    if (m_folderKey < 0) {
        stopTimers();
        done(Rejected);
    } else if (!m_minimumShown.isActive()) {
        done(Accepted);
    }
}

void FrmPrepMessage::minimumTimeShown() {
    if (m_prepDone && !m_cancelled)
        done(Accepted);
}

void FrmPrepMessage::updateStatus() {
    m_statusLabel->setText(StatusLine(m_folderLabel->text(), m_preparation.Status()));
}

void FrmPrepMessage::reject() {
    cancel();
}

void FrmPrepMessage::cancel() {
    if (m_cancelled)
        return;
    if (Prompter::current().message(QStringLiteral("Are you sure you want to cancel this operation?"),
                                    Prompter::YesNo, Prompter::Exclamation,
                                    QStringLiteral("Cancel?")) != Prompter::Yes)
        return;
    m_cancelled = true;
    stopTimers();
    m_preparation.Abort();
    if (m_prepDone && m_folderKey > 0) {
        // A Cancel after the work was done: the user did not want the folder, so its rows go too.
        m_preparation.Rollback(m_folderKey);
        m_folderKey = 0;
    } else if (!m_running) {
        m_start.stop();
        m_folderKey = m_prepDone ? m_folderKey : PrepAborted;
    }
    done(Rejected);
}

void FrmPrepMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event);
    else
        passOn(event);
}

void FrmPrepMessage::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        passOn(event);
}

void FrmPrepMessage::passOn(QKeyEvent* event) {
    if (!m_typedInto || !m_typedInto->windowHandle())
        return;
    const std::unique_ptr<QEvent> typed(event->clone());
    QCoreApplication::sendEvent(m_typedInto->windowHandle(), typed.get());
}

void FrmPrepMessage::stopTimers() {
    m_minimumShown.stop();
    m_uiUpdate.stop();
}

QString FrmPrepMessage::StatusLine(const QString& folder, const QString& status) {
    const QString trimmed = folder.trimmed();
    const qsizetype at = trimmed.isEmpty() ? -1 : status.indexOf(trimmed, 0, Qt::CaseInsensitive);
    if (at < 0)
        return status.right(kStatusWidth);
    return status.left(at) + status.mid(at + trimmed.size() + 1).right(kStatusWidth);
}

int FrmPrepMessage::run() {
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // It takes the keyboard as a modal window would, so Escape cancels; but a user who went back to the
    // window they were working in keeps it there.
    winId();
    const KeyboardClaim keyboard(*windowHandle());
    show();
    if (isVisible())
        loop.exec();
    return result();
}

qint32 ShowPrepMessage(WizardProgram& program, QString& path, bool& isNew) {
    // Owned by the modal window the user works in, if any: so that window does not block it, and it stays
    // above that window while the folder is prepared.
    FrmPrepMessage window(program.db(), program.Exclusions(), path, QApplication::activeModalWidget());
    window.run();
    isNew = window.FolderIsNew();
    if (window.FolderKey() > 0)
        path = window.FolderPath();
    return window.FolderKey();
}

} // namespace brv
