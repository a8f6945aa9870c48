#include "WidgetPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <cstdio>

namespace brv {

namespace {

bool haveWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// How long after a box the keyboard may take to come back to the window the box belonged to.
constexpr int kFocusReturnMs = 1000;

// The window the last box belonged to, and when that box went.
struct LastOwner {
    QPointer<QWidget> window;
    QElapsedTimer closed;
};

LastOwner& lastOwner() {
    static LastOwner last;
    return last;
}

// The window a box or dialog belongs to: the modal window the user is in, else the active one, else (while
// the keyboard is still on its way back from the box just closed) the window that box belonged to. Owned by
// it, the box stays above it and is placed over it by the window manager; with no window of ours active it is
// kept above every other window instead, so it is never lost behind one.
QWidget* owner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const LastOwner& last = lastOwner();
    if (last.window && last.window->isVisible() && last.closed.isValid() &&
        !last.closed.hasExpired(kFocusReturnMs))
        return last.window;
    return nullptr;
}

// A window's size with the width its title needs in the window manager's title bar (a bold caption beside
// the frame's buttons), within the screen.
QSize wideEnoughFor(const QString& title, const QSize& size) {
    QFont caption = QApplication::font();
    caption.setBold(true);
    constexpr int kFrameButtonsPx = 160;
    int width = QFontMetrics(caption).horizontalAdvance(title) + kFrameButtonsPx;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = qMin(width, screen->availableGeometry().width());
    return {qMax(size.width(), width), size.height()};
}

QString boxTitle(const QString& title) {
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

QMessageBox::StandardButtons standardButtons(Prompter::Buttons buttons) {
    switch (buttons) {
    case Prompter::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompter::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Prompter::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Prompter::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Prompter::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case Prompter::OkOnly:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(Prompter::Icon icon) {
    switch (icon) {
    case Prompter::Critical:
        return QMessageBox::Critical;
    case Prompter::Question:
        return QMessageBox::Question;
    case Prompter::Exclamation:
        return QMessageBox::Warning;
    case Prompter::Information:
        return QMessageBox::Information;
    case Prompter::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

Prompter::Answer answerOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return Prompter::Cancel;
    case QMessageBox::Abort:
        return Prompter::Abort;
    case QMessageBox::Retry:
        return Prompter::Retry;
    case QMessageBox::Ignore:
        return Prompter::Ignore;
    case QMessageBox::Yes:
        return Prompter::Yes;
    case QMessageBox::No:
        return Prompter::No;
    default:
        return Prompter::Ok;
    }
}

} // namespace

Prompter::Answer WidgetPrompter::message(const QString& text, Buttons buttons, Icon icon,
                                         const QString& title) {
    if (!haveWidgets()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(boxTitle(title)), qPrintable(text));
        return defaultAnswer(buttons);
    }
    QWidget* parent = owner();
    QMessageBox box(boxIcon(icon), boxTitle(title), text, standardButtons(buttons), parent);
    if (!parent)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const Answer answer = answerOf(box.exec());
    lastOwner().window = parent;
    lastOwner().closed.start();
    return answer;
}

QString WidgetPrompter::input(const QString& prompt, const QString& title, const QString& defaultText) {
    if (!haveWidgets())
        return {};
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), boxTitle(title), prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

QString WidgetPrompter::chooseFolder(const QString& title, const QString& startFolder) {
    if (!haveWidgets())
        return {};
    QFileDialog dialog(owner(), title, startFolder);
    dialog.setObjectName(QStringLiteral("FolderPicker"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The programs' prompts, which are the picker's title, ask the user to click "OK".
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&OK"));
    dialog.resize(wideEnoughFor(title, dialog.sizeHint()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetPrompter::chooseFile(const QString& title, const QString& startFolder, const QString& filter) {
    return haveWidgets() ? QFileDialog::getOpenFileName(owner(), title, startFolder, filter) : QString();
}

void WidgetPrompter::install() {
    if (qEnvironmentVariableIsSet("BRV_UNATTENDED"))
        return;
    static WidgetPrompter widgets;
    setCurrent(&widgets);
}

} // namespace brv
