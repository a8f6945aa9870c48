#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace brv {

// The look the tray program's small dialogs share: fixed size given in twips, light grey, Tahoma 8.25 pt,
// no minimise or maximise box, not in the task bar.
void ApplyDialogLook(QDialog& dialog, const QString& caption, int widthTwips, int heightTwips);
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
