/*
 * Builds the shared look and the small helpers of the tray program's dialogs. ApplyDialogLook sets
 * the caption, colours, font and a fixed size converted from twips, and it stores that size as a
 * property. FitAndCenter reads the property back once the controls are in place, so
 * ApplyDialogLook must run first on the same dialog. EventHook is the one event filter behind
 * OnEvent and ClickOnEnter. BuildNotice puts a notice together from MakeLinkLabel and MakeButton.
 */
#include "DialogLook.h"

#include "CenterForm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brv {

namespace {

// Integer division drops any remainder: 9570 twips becomes 638 pixels.
constexpr int kTwipsPerPixel = 15;
// FitAndCenter starts from the size stored under this name, so it relies on ApplyDialogLook having
// run on the dialog.
const char* const kDesignedSize = "brvDesignedSize";

// Sees every event of a widget first; an action that answers true takes the event from the widget.
class EventHook : public QObject {
public:
    // The hook is a child of the watched widget, so it is deleted along with that widget.
    EventHook(std::function<bool(QEvent&)> action, QObject* parent)
        : QObject(parent), m_action(std::move(action)) {}

protected:
    // The watched object is not looked at; the result of the action alone decides whether the
    // widget still gets the event.
    bool eventFilter(QObject*, QEvent* event) override { return m_action(*event); }

private:
    std::function<bool(QEvent&)> m_action;
};

// The text is HTML-escaped, so any markup in it shows literally. The href is only "#", so
// linkActivated carries no useful target.
QString linkHtml(const QString& text, const char* colour) {
    return QStringLiteral("<a href=\"#\" style=\"color:%1;\">%2</a>")
        .arg(QLatin1String(colour), text.toHtmlEscaped());
}

} // namespace

void ApplyDialogLook(QDialog& dialog, const QString& caption, int widthTwips, int heightTwips) {
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    const QSize designed(widthTwips / kTwipsPerPixel, heightTwips / kTwipsPerPixel);
    dialog.setProperty(kDesignedSize, designed);
    dialog.setFixedSize(designed);
    // The deferred showNormal runs after the state change has been fully handled, not from inside
    // its handling.
    OnEvent(dialog, [&dialog](const QEvent& event) {
        if (event.type() == QEvent::WindowStateChange && dialog.isMinimized())
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.showNormal(); });
    });
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor(226, 226, 226));
    dialog.setPalette(palette);
    // Without auto-fill the grey set in the palette would not be painted behind the controls.
    dialog.setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    dialog.setFont(font);
}

// The wrapper always answers false, so an action can watch events but can never take one from the
// widget.
void OnEvent(QWidget& widget, std::function<void(QEvent&)> action) {
    widget.installEventFilter(new EventHook(
        [action = std::move(action)](QEvent& event) {
            action(event);
            return false;
        },
        &widget));
}

void ClickOnEnter(QPushButton& button) {
    button.installEventFilter(new EventHook(
        [&button](QEvent& event) {
            // Only key presses are looked at; releases and every other event go on to the button.
            if (event.type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent&>(event).key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            button.click();
            // True takes the key from the button, so the dialog does not also hand it to its
            // default button.
            return true;
        },
        &button));
}

// The size only grows. Width first grows to the layout's minimum width, and the height is then
// measured at that width. Example: designed 638 by 141 with a minimum width of 700 gives width
// 700, then the height-for-width at 700. Without a layout the designed size stands.
void FitAndCenter(QDialog& dialog) {
    QSize size = dialog.property(kDesignedSize).toSize();
    if (const QLayout* layout = dialog.layout()) {
        size = size.expandedTo(QSize(layout->totalMinimumSize().width(), 0));
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                       : layout->totalSizeHint().height();
        size = size.expandedTo(QSize(0, height));
    }
    dialog.setFixedSize(size);
    CenterForm(dialog);
}

ServiceWait::ServiceWait(bool& busy, const QList<QWidget*>& controls)
    : m_busy(busy), m_controls(controls), m_focus(QApplication::focusWidget()) {
    m_busy = true;
    for (QWidget* control : m_controls)
        control->setEnabled(false);
    // Each wait pushes one override cursor, and the destructor pops exactly one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

ServiceWait::~ServiceWait() {
    QApplication::restoreOverrideCursor();
    for (QWidget* control : m_controls)
        control->setEnabled(true);
    // QPointer turns into null if the focused widget was destroyed during the wait, and the focus
    // is then left alone.
    if (m_focus)
        m_focus->setFocus();
    m_busy = false;
}

QLabel* MakeLinkLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* link = new QLabel(linkHtml(text, "blue"), parent);
    link->setObjectName(objectName);
    // The plain text is kept so that MarkLinkVisited can rebuild the HTML in another colour.
    link->setProperty("linkText", text);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

void MarkLinkVisited(QLabel& link) {
    link.setText(linkHtml(link.property("linkText").toString(), "#C000C0"));
}

QPushButton* MakeButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // With autoDefault off, the button does not become the default when it takes focus.
    button->setAutoDefault(false);
    return button;
}

NoticeParts BuildNotice(QDialog& dialog, const QString& text, const QString& before, const QString& linkText,
                        const QString& after, const QString& buttonText, const QString& buttonName) {
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(before, &dialog));
    QLabel* link = MakeLinkLabel(QStringLiteral("label3"), linkText, &dialog);
    line->addWidget(link);
    // An empty after text adds no label, so the stretch follows the link directly.
    if (!after.isEmpty())
        line->addWidget(new QLabel(after, &dialog));
    line->addStretch();
    layout->addLayout(line);
    QPushButton* button = MakeButton(buttonText, buttonName, &dialog);
    // As the default button it takes Enter pressed anywhere in the dialog.
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignRight);
    return {link, button};
}

} // namespace brv
