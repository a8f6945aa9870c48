#include "OnScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace brv::test {

namespace {

QString withoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString controlName(const QWidget& control) {
    const QString name = control.objectName();
    return name.isEmpty() ? QString::fromLatin1(control.metaObject()->className()) : name;
}

bool flat(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// The width a label's text needs on one line, rich text read as a browser would lay it out.
int unwrappedWidth(const QLabel& label) {
    const QString text = label.text();
    if (Qt::mightBeRichText(text) && label.textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        return qCeil(document.idealWidth());
    }
    return label.fontMetrics().horizontalAdvance(text);
}

bool labelCutOff(const QLabel& label) {
    if (label.text().isEmpty() || label.pixmap().isNull() == false)
        return false;
    const int margin = 2 * label.margin() + qMax(label.indent(), 0);
    const QRect room = label.contentsRect().adjusted(0, 0, -margin, -margin);
    if (label.wordWrap())
        return label.heightForWidth(label.width()) > label.height() ||
               label.minimumSizeHint().width() > label.width();
    return unwrappedWidth(label) > room.width() || label.fontMetrics().height() > room.height();
}

bool buttonCutOff(const QAbstractButton& button) {
    if (button.text().isEmpty())
        return false;
    const QSize needed = button.sizeHint();
    return needed.width() > button.width();
}

bool groupTitleCutOff(const QGroupBox& group) {
    if (group.title().isEmpty())
        return false;
    // The frame draws its title inset by a few pixels on either side.
    return group.fontMetrics().horizontalAdvance(withoutMnemonic(group.title())) + 12 > group.width();
}

} // namespace

bool onXServer() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) == colour ? 1 : 0;
    return count;
}

QImage screenImageOf(const QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // The window's own area: Qt can report a 1x1 frame for a while after a window is shown, and the frame is
    // the window manager's drawing anyway.
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

::testing::AssertionResult paints(const QWidget& window, int timeoutMs) {
    if (!onXServer())
        return ::testing::AssertionFailure() << "needs an X server (tests/support/with-xserver.sh), got "
                                             << qPrintable(QGuiApplication::platformName());
    const QString name = controlName(window);
    if (!QTest::qWaitForWindowExposed(const_cast<QWidget*>(&window), timeoutMs))
        return ::testing::AssertionFailure() << qPrintable(name) << " was never exposed";
    const QDeadlineTimer deadline(timeoutMs);
    QImage image;
    do {
        QTest::qWait(50);
        image = screenImageOf(window);
        if (!flat(image))
            return ::testing::AssertionSuccess();
    } while (!deadline.hasExpired());
    return ::testing::AssertionFailure() << qPrintable(name) << " shows one flat colour ("
                                         << qPrintable(QColor(image.pixel(0, 0)).name()) << ") on the screen";
}

QStringList cutOffTexts(const QWidget& window) {
    QStringList cut;
    const auto note = [&cut](const QWidget& control, const QString& text) {
        cut << controlName(control) + QLatin1String(": ") + withoutMnemonic(text);
    };
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(control); label && labelCutOff(*label))
            note(*label, label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(control);
                 button &&
                 (qobject_cast<const QPushButton*>(button) || qobject_cast<const QCheckBox*>(button) ||
                  qobject_cast<const QRadioButton*>(button)) &&
                 buttonCutOff(*button))
            note(*button, button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(control);
                 group && groupTitleCutOff(*group))
            note(*group, group->title());
    }
    return cut;
}

void whenModalShown(std::function<void(QWidget&)> action, int timeoutMs) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, before, action = std::move(action), deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(*modal);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

HideCounter::HideCounter(QWidget& window) {
    window.installEventFilter(this);
}

bool HideCounter::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Hide)
        ++m_count;
    return false;
}

void pressBoxButton(QWidget& box, const QString& buttonText) {
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (withoutMnemonic(button->text()) == buttonText && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button \"" << qPrintable(buttonText) << "\" in " << qPrintable(controlName(box));
}

void answerNextBox(const QString& buttonText, QStringList* titles) {
    whenModalShown([buttonText, titles](QWidget& box) {
        if (titles)
            *titles << box.windowTitle();
        EXPECT_TRUE(paints(box)) << qPrintable(box.windowTitle());
        pressBoxButton(box, buttonText);
    });
}

} // namespace brv::test
