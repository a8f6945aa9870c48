#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QDialog;
class QEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace brv {

// The look the tray program's small dialogs share: a fixed size given in twips, light grey, Tahoma 8.25 pt,
// no minimise or maximise box, not in the task bar. A window manager that offers a minimise box all the same
// gets the window straight back: out of the task bar, a minimized dialog could not be found again.
void ApplyDialogLook(QDialog& dialog, const QString& caption, int widthTwips, int heightTwips);
// Once its controls are in place: the dialog's size grows where this desktop's fonts need more room than the
// size in twips gives, so no text is cut off; then the dialog is centred on the screen.
void FitAndCenter(QDialog& dialog);
// While a window waits for the service it stays live (it repaints, moves, shows its boxes), but the controls
// given start no second request, the pointer shows the wait and busy is set (the close box waits for the
// answer).
class ServiceWait {
public:
    ServiceWait(bool& busy, const QList<QWidget*>& controls);
    ~ServiceWait();
    ServiceWait(const ServiceWait&) = delete;
    ServiceWait& operator=(const ServiceWait&) = delete;

private:
    bool& m_busy;
    QList<QWidget*> m_controls;
    QPointer<QWidget> m_focus;
};

// Runs the action on every event the widget receives, before the widget itself does.
void OnEvent(QWidget& widget, std::function<void(QEvent&)> action);
// Enter or Return on the focused button presses it, as a person expects, without making it the dialog's
// default button: Enter in the dialog's fields still goes to the default button, if it has one.
void ClickOnEnter(QPushButton& button);

// A blue, underlined link label with a hand cursor; linkActivated fires on a click.
QLabel* MakeLinkLabel(const QString& objectName, const QString& text, QWidget* parent);
// A visited link turns purple.
void MarkLinkVisited(QLabel& link);

// A button that a test or a shortcut finds by its name; it does not take Enter.
QPushButton* MakeButton(const QString& text, const QString& objectName, QWidget* parent);

// The approval and no-connection windows: a wrapped text; one line with a link (named "label3") between two
// texts; one button at the bottom right.
struct NoticeParts {
    QLabel* link;
    QPushButton* button;
};
NoticeParts BuildNotice(QDialog& dialog, const QString& text, const QString& before, const QString& linkText,
                        const QString& after, const QString& buttonText, const QString& buttonName);

} // namespace brv
