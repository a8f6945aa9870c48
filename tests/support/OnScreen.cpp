/*
 * Test helpers that check the program's windows on a real X server: whether a window paints more
 * than one colour, whether it holds the keyboard by the X server's, the window manager's and Qt's
 * account together, and whether any label, button or group title is wider than its control.
 * waitForWindowManager opens a connection of its own and asks the window manager a question whose
 * answer arrives as a property change, so a reply proves the manager has read everything sent
 * before. Modal boxes are answered by a timer that polls for a new modal widget, so answerNextBox
 * must be called before the code that opens the box. MapWatch and HideCounter only watch events
 * and never swallow them.
 */
#include "OnScreen.h"

#include "QtRequests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <memory>
#include <poll.h>
#include <utility>
#include <xcb/xcb.h>

namespace brv::test {

namespace {

// "&&" is a drawn ampersand, so it is parked as \x01 while the single mnemonic markers are
// removed. For example, "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then
// "Save & Quit".
QString withoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Falls back to the class name so that failure messages always name something, even when the
// control has no object name.
QString controlName(const QWidget& control) {
    const QString name = control.objectName();
    return name.isEmpty() ? QString::fromLatin1(control.metaObject()->className()) : name;
}

// True when every pixel equals the top-left one. A null or empty grab also counts as flat, so a
// failed grab reads as "not painted".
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
    // Text is read as HTML only when it looks like rich text and the label does not force plain
    // text. This matches how QLabel itself decides for its AutoText format.
    if (Qt::mightBeRichText(text) && label.textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        // With the document's default margin the measured width would be wider than the text
        // itself.
        document.setDocumentMargin(0);
        document.setHtml(text);
        // idealWidth is fractional, so it is rounded up: a text that needs 100.2 pixels counts as
        // 101.
        return qCeil(document.idealWidth());
    }
    return label.fontMetrics().horizontalAdvance(text);
}

bool labelCutOff(const QLabel& label) {
    // A label showing a pixmap draws no text, so it cannot cut any off.
    if (label.text().isEmpty() || label.pixmap().isNull() == false)
        return false;
    // The margin lies on both sides while the indent is counted once. A negative indent counts as
    // 0.
    const int margin = 2 * label.margin() + qMax(label.indent(), 0);
    const QRect room = label.contentsRect().adjusted(0, 0, -margin, -margin);
    // A wrapping label is cut when the height it needs at its width exceeds its height, or when
    // even its minimum size hint is wider than it.
    if (label.wordWrap())
        return label.heightForWidth(label.width()) > label.height() ||
               label.minimumSizeHint().width() > label.width();
    // An unwrapped label has one line, which must fit both the room's width and one line's height.
    return unwrappedWidth(label) > room.width() || label.fontMetrics().height() > room.height();
}

bool buttonCutOff(const QAbstractButton& button) {
    if (button.text().isEmpty())
        return false;
    // The size hint includes the style's padding around the text, so a button exactly as wide as
    // its hint passes. Heights are not compared.
    const QSize needed = button.sizeHint();
    return needed.width() > button.width();
}

bool groupTitleCutOff(const QGroupBox& group) {
    if (group.title().isEmpty())
        return false;
    // The frame draws its title inset by a few pixels on either side.
    return group.fontMetrics().horizontalAdvance(withoutMnemonic(group.title())) + 12 > group.width();
}

// xcb replies and events are malloc'd and owned by the caller, so they are released with
// std::free.
template <class T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

// only_if_exists is 0, so the server makes the atom if it is missing. XCB_ATOM_NONE comes back
// only when no reply arrives.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    // The root of the first screen in the setup.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window the X server hands the keys to.
xcb_window_t keyboardWindow(xcb_connection_t* connection) {
    const XReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
}

// The window the window manager shows as the active one.
xcb_window_t activeWindow(xcb_connection_t* connection) {
    // Reads one 32-bit item of _NET_ACTIVE_WINDOW from the root.
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, rootOf(connection),
                                                atomNamed(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                                                0, 1),
                               nullptr),
        &std::free);
    // A window manager that never set the property, or a value of another size, gives
    // XCB_WINDOW_NONE.
    if (!reply || xcb_get_property_value_length(reply.get()) != int(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

bool onXServer() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Pixels are compared as opaque colours, because QColor made from a QRgb drops the alpha. A colour
// given with alpha below 255 never matches.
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
    // Window 0 grabs the screen itself at those coordinates, so anything covering the window shows
    // up in the image.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

::testing::AssertionResult paints(const QWidget& window, int timeoutMs) {
    // screenImageOf needs a real screen to grab, which only the xcb platform gives here.
    if (!onXServer())
        return ::testing::AssertionFailure() << "needs an X server (tests/support/with-xserver.sh), got "
                                             << qPrintable(QGuiApplication::platformName());
    const QString name = controlName(window);
    if (!QTest::qWaitForWindowExposed(const_cast<QWidget*>(&window), timeoutMs))
        return ::testing::AssertionFailure() << qPrintable(name) << " was never exposed";
    // The deadline starts after exposure, so the whole wait can reach twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QImage image;
    do {
        // Each wait lets the event loop run, so the window can paint before the next grab.
        QTest::qWait(50);
        image = screenImageOf(window);
        if (!flat(image))
            return ::testing::AssertionSuccess();
    } while (!deadline.hasExpired());
    // The failure names the colour of the last grab.
    return ::testing::AssertionFailure() << qPrintable(name) << " shows one flat colour ("
                                         << qPrintable(QColor(image.pixel(0, 0)).name()) << ") on the screen";
}

::testing::AssertionResult hasKeyboard(const QWidget& window, int timeoutMs) {
    xcb_connection_t* connection = QtXConnection();
    if (!connection)
        return ::testing::AssertionFailure() << "needs an X server (tests/support/with-xserver.sh)";
    const auto id = xcb_window_t(window.winId());
    xcb_window_t keys = XCB_WINDOW_NONE;
    xcb_window_t active = XCB_WINDOW_NONE;
    // All three must agree at the same moment: the X focus, the window manager's active window and
    // Qt's focus window.
    if (QTest::qWaitFor(
            [&] {
                keys = keyboardWindow(connection);
                active = activeWindow(connection);
                return keys == id && active == id && QGuiApplication::focusWindow() == window.windowHandle();
            },
            timeoutMs))
        return ::testing::AssertionSuccess();
    const QWindow* focus = QGuiApplication::focusWindow();
    const auto hex = [](xcb_window_t shown) { return "0x" + QString::number(shown, 16).toStdString(); };
    return ::testing::AssertionFailure()
           << qPrintable(controlName(window)) << " (" << hex(id)
           << ") has not the keyboard: the X server gives it "
           << "to " << hex(keys) << ", the window manager shows " << hex(active)
           << " as active, the program has " << (focus ? qPrintable(focus->objectName()) : "no window")
           << " as its focus window";
}

::testing::AssertionResult waitForWindowManager(int timeoutMs) {
    // The program's requests reach the server first, and the window manager reads them before the question.
    waitForQtRequests();
    // A connection of its own, so the events asked for here do not pass through Qt's event loop.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // The guard runs on every return, even when the connection failed, since xcb_connect returns a
    // connection object in either case.
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return ::testing::AssertionFailure() << "the X server cannot be reached";
    // The question: the frame a window never shown would get, which the window manager answers in turn.
    const xcb_window_t asking = xcb_generate_id(connection);
    // Property-change events let this connection hear the window manager write _NET_FRAME_EXTENTS
    // on the asking window.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, asking, rootOf(connection), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t answer = atomNamed(connection, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t question{};
    question.response_type = XCB_CLIENT_MESSAGE;
    question.format = 32;
    question.window = asking;
    question.type = atomNamed(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with the substructure masks, which is where a window manager listens for
    // such requests.
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&question));
    xcb_flush(connection);
    const QDeadlineTimer deadline(timeoutMs);
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        // Drains every queued event before sleeping. Each event is freed as the loop moves on.
        while (const XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection), &std::free}) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            // The high bit marks events delivered through SendEvent, so it is masked off before
            // the type is compared.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == asking &&
                change->atom == answer)
                return ::testing::AssertionSuccess();
        }
        if (xcb_connection_has_error(connection))
            return ::testing::AssertionFailure() << "the X server closed the connection";
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            break;
        // Sleeps until data arrives or the time is up. The result is not checked: the next drain
        // and the deadline decide.
        poll(&readable, 1, int(remaining));
    }
    return ::testing::AssertionFailure() << "the window manager did not answer within " << timeoutMs << " ms";
}

QStringList cutOffTexts(const QWidget& window) {
    QStringList cut;
    const auto note = [&cut](const QWidget& control, const QString& text) {
        cut << controlName(control) + QLatin1String(": ") + withoutMnemonic(text);
    };
    // findChildren searches every level, and only controls visible within the window are checked.
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window))
            continue;
        // The else-if chain notes each control at most once. Among buttons, only push, check and
        // radio buttons are measured.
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
    // The timer has no parent and deletes itself on either outcome.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // A modal already open at the call is not taken for the new box. The QPointer turns null if
    // that modal closes.
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, before, action = std::move(action), deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            // The timer stops before the action runs, because the action may spin a nested event
            // loop (paints waits), which would otherwise fire the timer and run the action again.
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

MapWatch::MapWatch(const QString& windowName, std::function<void()> whenMapped)
    : m_name(windowName), m_whenMapped(std::move(whenMapped)) {
    // The filter is installed on the application for the watch's lifetime and removed in the
    // destructor.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MapWatch::~MapWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The name is looked up on each event, so a window made after the watch began is still recognised.
bool MapWatch::watched(quintptr window) const {
    for (const QWidget* shown : QApplication::topLevelWidgets())
        if (shown->objectName() == m_name && shown->internalWinId() == window)
            return true;
    return false;
}

bool MapWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit only marks events sent by another client.
    const uint8_t type = event->response_type & 0x7f;
    // std::exchange clears the callback before calling it, so it runs once even if it causes
    // another map.
    if (type == XCB_MAP_NOTIFY && m_whenMapped &&
        watched(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window))
        std::exchange(m_whenMapped, nullptr)();
    else if (type == XCB_EXPOSE && watched(reinterpret_cast<const xcb_expose_event_t*>(event)->window))
        m_exposed = true;
    // The filter only observes; every event passes on to Qt.
    return false;
}

HideCounter::HideCounter(QWidget& window) {
    window.installEventFilter(this);
}

bool HideCounter::eventFilter(QObject* /*watched*/, QEvent* event) {
    // Counts every Hide and lets it through, so the window behaves as without the counter.
    if (event->type() == QEvent::Hide)
        ++m_count;
    return false;
}

void pressBoxButton(QWidget& box, const QString& buttonText) {
    for (QAbstractButton* found : box.findChildren<QAbstractButton*>()) {
        // buttonText is given as shown on screen, without mnemonic markers. The first visible
        // match is the one pressed.
        if (withoutMnemonic(found->text()) == buttonText && found->isVisible()) {
            // A person clicks the button as the screen shows it. A box caught the moment it was shown may
            // not have its size yet, its buttons squeezed to nothing, and a click there hits nothing.
            const QPointer<QAbstractButton> button = found;
            const bool shown = QTest::qWaitFor(
                [&] {
                    const QWindow* window = box.window()->windowHandle();
                    return button && window && window->isExposed() && !button->rect().isEmpty();
                },
                kScreenAnswerMs);
            if (!shown) {
                ADD_FAILURE() << "the button \"" << qPrintable(buttonText) << "\" never showed";
                return;
            }
            // QTest clicks at the centre of the button's rectangle.
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // Reached only when no visible button carries that text.
    ADD_FAILURE() << "no button \"" << qPrintable(buttonText) << "\" in " << qPrintable(controlName(box));
}

void answerNextBox(const QString& buttonText, QStringList* titles) {
    whenModalShown([buttonText, titles](QWidget& box) {
        if (titles)
            *titles << box.windowTitle();
        // A box that does not paint is recorded as a failure, but its button is still pressed, so
        // the test does not hang on an open box.
        EXPECT_TRUE(paints(box)) << qPrintable(box.windowTitle());
        pressBoxButton(box, buttonText);
    });
}

} // namespace brv::test
