/*
 * Builds the frameless status window and ties it to the supervision tick, the tray icon and three
 * server clients. The constructor builds the widgets and menus, places the window from the saved
 * twips, creates the clients, alerts and tick, and adds the tray icon. Startup then opens the
 * service session and starts the servers, and each displayChanged from the tick goes through apply
 * to the labels, pictures and tray icon. The m_shuttingDown flag makes Shutdown run once whichever
 * path calls it: the close button, the menus, an update check or closeEvent. The minimized state
 * and the dragged position are written to the settings key.
 */
#include "FrmMain.h"

#include "FrmMessages.h"
#include "FrmSplash.h"
#include "NewMediaAlerts.h"
#include "ProgramControl.h"
#include "Prompter.h"
#include "Registry.h"
#include "ServerClient.h"
#include "StatusLink.h"
#include "SystemShutdown.h"
#include "TrayIcon.h"
#include "TrayMain.h"
#include "TrayPictures.h"
#include "WindowManagerHints.h"
#include "cTxMessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace brv {

namespace {

// Saved positions are in twips: a WindowLeft of 1500 puts the window at x 100, and SaveWindowPos
// multiplies back.
constexpr int kTwipsPerPixel = 15;
const QColor kBackground(226, 226, 226);

// The point size is an int handed to setPointSizeF, so fractional sizes are not possible here.
QLabel* makeLabel(const QString& name, QWidget* parent, int pointSize = 9, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Message subjects and file names show as they stand, never as HTML that could name files of this
    // computer.
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The small picture buttons of the window's frame.
QToolButton* makeFrameButton(const QString& name, const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFixedSize(24, 20);
    // NoFocus leaves keyboard focus where it was when a frame button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FrmMain::FrmMain(TrayMain& tray, std::unique_ptr<TrayIcon> trayIcon, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_trayMain(tray), m_tray(std::move(trayIcon)) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(TrayMain::WindowTitle);
    buildWindow();
    // buildMenus hands the right-click menu to m_tray, which the initializer list has already
    // filled.
    buildMenus();
    placeWindow();

    TrayContext& context = m_trayMain.context();
    const auto server = [](const QString& busName, const QString& program) {
        return std::make_unique<ServerClient>(busName, ProgramPath(program));
    };
    m_responder = server(QStringLiteral("brv_tx_respond.command"), QStringLiteral("BRV_Tx_Respond"));
    m_detector = server(QStringLiteral("brv_tx_detect.command"), QStringLiteral("BRV_Tx_Detect"));
    m_bubble = server(QStringLiteral("brv_tx_message.cmessage"), QStringLiteral("BRV_Tx_Message"));
    // The alerts use the detector and bubble clients, so they are made after both of them.
    m_alerts = std::make_unique<NewMediaAlerts>(*m_detector, *m_bubble, *context.Conn,
                                                QUrl(context.Settings.WebBase).host());
    m_alerts->setTiming(SupervisionTick::TickMs, TraySettings::AlertRepeatMs,
                        TraySettings::NewMediaTimeoutMs);
    // The hooks let the tick ask the tray program for the unread count and upload names without
    // holding the tray program itself.
    SupervisionTick::Hooks hooks;
    hooks.unreadCount = [this] { return m_trayMain.UnreadMessageCount(); };
    hooks.messageWrites = &MessageWrites;
    hooks.uploadFileName = [this](int key) { return m_trayMain.UploadFileName(key); };
    // m_tick is declared after the clients and alerts it refers to, so it is destroyed before
    // them.
    m_tick = std::make_unique<SupervisionTick>(*m_responder, *m_detector, *m_bubble, m_alerts.get(), hooks);
    connect(m_tick.get(), &SupervisionTick::displayChanged, this, &FrmMain::apply);
    connect(m_tick.get(), &SupervisionTick::balloon, this,
            [this](const QString& text, const QString& title, int style, int timeoutMs) {
                m_tray->ShowBalloonTip(text, title, style, timeoutMs);
            });

    // Picture and tooltip are set before AddIcon, so the icon first appears with them.
    m_tray->setPicture(TrayIcon::Picture::Idle);
    m_tray->setTooltip(SupervisionTick::ProductName);
    m_tray->AddIcon();
    connect(m_tray.get(), &TrayIcon::Clicked, this, &FrmMain::bringBack);
    connect(m_tray.get(), &TrayIcon::DoubleClick, this, &FrmMain::bringBack);
    // Without the icon a window put away into the notification area is out of reach, and one minimized may
    // be too: the desktop need not have a task bar.
    connect(m_tray.get(), &TrayIcon::VisibleChanged, this, [this](bool visible) {
        if (!visible && !m_shuttingDown)
            showOnScreen();
    });
    // Hiding the balloon and letting it time out both end the tick's startup quiet.
    connect(m_tray.get(), &TrayIcon::BalloonHide, m_tick.get(), &SupervisionTick::endStartupQuiet);
    connect(m_tray.get(), &TrayIcon::BalloonTimeout, m_tick.get(), &SupervisionTick::endStartupQuiet);
    AddStatus(QStringLiteral("Starting..."));
    // These stand until the first tick. m_shownAntenna and m_shownLed are still -1, so that tick
    // sets both pictures whatever values it brings.
    m_antenna->setPixmap(AntennaFrame(0));
    m_led->setPixmap(ActivityLight(Qt::black));
}

FrmMain::~FrmMain() = default;

void FrmMain::buildWindow() {
    // The size is fixed before the mask is cut, so rect() is already the final 312 by 308.
    setFixedSize(WidthPx, HeightPx);
    QPalette look = palette();
    look.setColor(QPalette::Window, kBackground);
    setPalette(look);
    setAutoFillBackground(true);
    QPainterPath shape;
    shape.addRoundedRect(rect(), 8, 8);
    // The mask clips the window to a rectangle with 8-pixel rounded corners.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));

    auto* title = makeLabel(QStringLiteral("Label1"), this, 14, true);
    title->setText(QStringLiteral("Transmitter"));
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 36, WidthPx, 30);
    m_antenna = makeLabel(QStringLiteral("Image1"), this);
    m_antenna->setAlignment(Qt::AlignCenter);
    m_antenna->setGeometry(WidthPx / 2 - 40, 76, 80, 80);
    m_led = makeLabel(QStringLiteral("ledActivity"), this);
    m_led->setGeometry(WidthPx - 28, 170, 12, 12);
    m_link = makeLabel(QStringLiteral("LblUpgrade"), this, 8);
    m_link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_link->setCursor(Qt::PointingHandCursor);
    // The link stays hidden until AddStatus decides to show it and moves it into place.
    m_link->hide();
    m_status = makeLabel(QStringLiteral("lblStatus"), this, 8);
    m_status->setStyleSheet(QStringLiteral("color: rgb(89, 100, 148);"));
    // 8 pixels in from each side: 296 pixels wide at x 8.
    m_status->setGeometry(StatusLeft, StatusTop, WidthPx - 2 * StatusLeft, 18);
    m_action = makeLabel(QStringLiteral("LblActionEx"), this, 8);
    m_action->setGeometry(StatusLeft, 216, WidthPx - 2 * StatusLeft, 18);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(8, 240, WidthPx - 16, 14);
    m_progress->hide();
    m_progressText = makeLabel(QStringLiteral("LblProgress"), this, 8);
    m_progressText->setAlignment(Qt::AlignCenter);
    m_progressText->setGeometry(8, 258, WidthPx - 16, 18);

    m_menuButton =
        makeFrameButton(QStringLiteral("cmdMenu"), QStringLiteral("\u2261"), QStringLiteral("Menu"), this);
    auto* minimize =
        makeFrameButton(QStringLiteral("cmdMinimize"), QStringLiteral("_"), QStringLiteral("Minimize"), this);
    auto* close =
        makeFrameButton(QStringLiteral("cmdClose"), QStringLiteral("x"), QStringLiteral("Close"), this);
    // The three buttons sit 28 pixels apart at x 224, 252 and 280; the close button ends at 304,
    // leaving an 8-pixel margin.
    m_menuButton->move(WidthPx - 88, 8);
    minimize->move(WidthPx - 60, 8);
    close->move(WidthPx - 32, 8);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        // The menu opens below the button's left edge, mapped to screen coordinates.
        m_popup->popup(mapToGlobal(QPoint(m_menuButton->x(), m_menuButton->geometry().bottom())));
    });
    connect(minimize, &QToolButton::clicked, this, &FrmMain::minimizeWindow);
    connect(close, &QToolButton::clicked, this, &FrmMain::AskAndClose);
}

void FrmMain::buildMenus() {
    const QString home = m_trayMain.context().Settings.WebBase;
    const QString domain = QUrl(home).host();
    // Each action gets an object name, so a test or a shortcut can find it.
    const auto add = [this](QMenu* menu, const QString& name, const QString& text, auto slot) {
        QAction* action = menu->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    const auto console = [] { StartConsoleProgram(); };
    const auto wizard = [] { StartWizardProgram(); };
    const auto messages = [this] { ShowMessageCenter(m_trayMain.messages(), *m_trayMain.context().Conn); };
    // home is captured by value, so these actions keep the address read here.
    const auto goHome = [home] { ServicePages::OpenUrl(home); };
    const auto help = [home] { ServicePages::OpenUrl(home + QStringLiteral("/redir/helpredir.asp")); };
    const auto exit = [this] { AskAndClose(); };

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("mPopup"));
    add(m_popup, QStringLiteral("mPopupWizNetcast1"), QStringLiteral("&My Channels Console..."), console);
    m_popup->addSeparator();
    add(m_popup, QStringLiteral("mPopupWizNetcast"), QStringLiteral("&Channel Wizard..."), wizard);
    m_popup->addSeparator();
    add(m_popup, QStringLiteral("mPopupMessageCenter"), QStringLiteral("Message Center"), messages);
    m_popup->addSeparator();
    QMenu* helpMenu = m_popup->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("mPopupHelp"));
    add(helpMenu, QStringLiteral("mPopupHelpGotoBRV"), QStringLiteral("&Go to ") + domain, goHome);
    add(helpMenu, QStringLiteral("mPopupHelpHelp"), QStringLiteral("&Help Online..."), help);
    helpMenu->addSeparator();
    add(helpMenu, QStringLiteral("mPopupHelpUpgrade"), QStringLiteral("Check for Updates..."),
        [this] { CheckForUpdates(); });
    helpMenu->addSeparator();
    add(helpMenu, QStringLiteral("mPopupHelpAbout"), QStringLiteral("&About..."), [this] { ShowAbout(); });
    m_popup->addSeparator();
    add(m_popup, QStringLiteral("mPopupFileExit"), QStringLiteral("E&xit Transmitter"), exit);

    m_right = new QMenu(this);
    m_right->setObjectName(QStringLiteral("mRight"));
    add(m_right, QStringLiteral("mRightNetcast"), QStringLiteral("&My Channels Console..."), console);
    m_right->addSeparator();
    add(m_right, QStringLiteral("mRightWiz"), QStringLiteral("&Channel Wizard..."), wizard);
    m_right->addSeparator();
    add(m_right, QStringLiteral("mRightMessageCenter"), QStringLiteral("Message Center"), messages);
    m_right->addSeparator();
    add(m_right, QStringLiteral("mRightGotoBRV"), QStringLiteral("&Go to ") + domain, goHome);
    add(m_right, QStringLiteral("mRightHelp"), QStringLiteral("&Help Online..."), help);
    m_right->addSeparator();
    add(m_right, QStringLiteral("mRightExit"), QStringLiteral("E&xit Transmitter"), exit);
    // Qt opens the menu on a right click in a notification area, and a panel that hosts the icon as a
    // StatusNotifierItem reads it over the bus and shows it itself.
    m_tray->setContextMenu(m_right);
}

void FrmMain::placeWindow() {
    const TraySettings& settings = m_trayMain.context().Settings;
    // -999 in either coordinate means no saved position, and the window goes to the top-left
    // corner; 1500 and 3000 twips place it at 100, 200.
    if (settings.WindowLeft == -999 || settings.WindowTop == -999)
        move(0, 0);
    else
        move(settings.WindowLeft / kTwipsPerPixel, settings.WindowTop / kTwipsPerPixel);
}

bool FrmMain::Startup() {
    AddStatus(QStringLiteral("Establishing Connection with Server..."));
    // On failure StartFailed has already closed every window by the time false is returned.
    if (!m_trayMain.pages().ConnectToServer()) {
        StartFailed();
        return false;
    }
    AddStatus(QStringLiteral("Starting transmitter components..."));
    m_tick->StartServers([this] {
        // The callback runs once the servers have started, and by then the user may have shut
        // down, which ends the start here.
        if (m_shuttingDown)
            return;
        m_tray->ShowBalloonTip(SupervisionTick::ProductName + QStringLiteral(" Started."),
                               QStringLiteral("Transmitter Started"), 1, 10000);
        m_tray->setTooltip(SupervisionTick::ProductName);
        AddStatus(QStringLiteral("Transmitter Running."));
        // The tick starts only after the servers are up.
        m_tick->start();
        m_trayMain.ShowUnreadMessages();
    });
    return true;
}

void FrmMain::StartFailed() {
    // The flag is set before close, so closeEvent does not go on to Shutdown.
    m_startFailed = true;
    UnloadOtherWindows();
    m_tray->RemoveIcon();
    close();
}

void FrmMain::UnloadOtherWindows() {
    // The windows are listed first as QPointers, because a close may destroy other windows, which
    // then read as null.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows << window;
    // Each close may end other windows with it.
    for (const QPointer<QWidget>& window : windows) {
        // Hidden windows and menus are skipped, and this window is left for its caller.
        if (window && window != this && window->isVisible() && !qobject_cast<QMenu*>(window.data())) {
            window->close();
            QCoreApplication::processEvents();
        }
    }
}

void FrmMain::AddStatus(const QString& text) {
    // The text always gets a trailing space.
    m_status->setText(text + QLatin1Char(' '));
    // Every tick sets the status: the link is worked out again only when what it shows may have changed.
    const LinkInputs inputs{m_trayMain.context().UpdateAvailable, m_messagesWaiting, m_messagesRevision};
    // The optional is empty before the first call, so the first status always works the link out.
    if (inputs == m_linkInputs)
        return;
    m_linkInputs = inputs;
    const StatusLink link =
        StatusLink::For(m_trayMain.context().UpdateAvailable, m_messagesWaiting, m_trayMain.messages());
    // The key is kept for linkClicked; 0 means the link names no single message.
    m_linkKey = link.MessageKey;
    // The link takes a line of its own above the status line: beside it, the longer status texts would not
    // fit at this desktop's fonts.
    if (link.Visible) {
        m_link->setText(link.Text);
        m_link->adjustSize();
        m_link->move(LinkLeft, LinkTop);
        m_link->show();
    } else {
        m_link->hide();
    }
}

void FrmMain::apply(const TickDisplay& display) {
    // These are stored before AddStatus, which compares them with the inputs the link was last
    // worked out from.
    m_messagesWaiting = display.MessagesWaiting;
    m_messagesRevision = display.MessagesRevision;
    AddStatus(display.Status);
    m_action->setText(display.ActionText);
    m_progressText->setText(display.ProgressText);
    m_progress->setVisible(display.ProgressVisible);
    m_progress->setValue(display.Progress);
    // The tick comes twice a second: each picture is drawn once and set only when it changes.
    if (display.Antenna != m_shownAntenna) {
        // at() throws for an antenna index outside the six frames.
        QPixmap& frame = m_antennaFrames.at(size_t(display.Antenna));
        if (frame.isNull())
            frame = AntennaFrame(display.Antenna);
        m_antenna->setPixmap(frame);
        m_shownAntenna = display.Antenna;
    }
    if (display.Led != m_shownLed) {
        QPixmap& light = m_lights.at(size_t(display.Led));
        if (light.isNull())
            light = ActivityLight(display.Led == TickDisplay::LightOn      ? QColor(0, 255, 0)
                                  : display.Led == TickDisplay::LightError ? QColor(255, 0, 0)
                                                                           : QColor(Qt::black));
        m_led->setPixmap(light);
        m_shownLed = display.Led;
    }
    // Picture and tooltip are passed to the tray icon on every tick.
    m_tray->setPicture(TrayIcon::Picture(display.TrayIcon));
    m_tray->setTooltip(display.Tooltip);
}

void FrmMain::linkClicked() {
    // When no messages are waiting, the link is the update link.
    if (!m_messagesWaiting) {
        CheckForUpdates();
        return;
    }
    if (m_linkKey != 0) {
        // The window is a local and is destroyed when this call returns.
        FrmMessages window(m_trayMain.messages(), *m_trayMain.context().Conn, this);
        window.ShowMessage(m_linkKey);
        return;
    }
    // Messages are waiting but no single key is given, so every unread message is shown.
    m_trayMain.ShowUnreadMessages();
}

void FrmMain::CheckForUpdates() {
    // A required update ends the program, as it does at the start; the running system ends in order with it.
    if (m_trayMain.pages().CheckForUpdates(true) == ServicePages::UpdateCheck::Required)
        Shutdown();
}

void FrmMain::minimizeWindow() {
    // Without the icon a hidden window would be out of reach.
    if (!m_tray->Visible()) {
        // Without the icon the window stays in the task bar.
        showMinimized();
        return;
    }
    // Put away at once rather than minimized first: the window manager would still be minimizing a window
    // that is gone, and might take it up again minimized when it comes back.
    rememberMinimized(true);
    hide();
}

void FrmMain::showOnScreen() {
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // Only a window beyond the right or bottom edge is moved. On a 1024 by 768 screen, the 312 by
    // 308 window goes to (356, 230).
    if (screen.isValid() && (x() > screen.right() || y() > screen.bottom()))
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    // A window that is hidden is told by a window manager hint to start in the normal state, not
    // minimized.
    if (isHidden() && windowHandle())
        WindowManagerHints::startNormal(*windowHandle());
    rememberMinimized(false);
    showNormal();
    raise();
}

void FrmMain::bringBack() {
    showOnScreen();
    // Activating it gives the window the keyboard as well as bringing it to the front.
    activateWindow();
}

bool FrmMain::AskAndClose() {
    // Any answer other than Yes leaves the system running.
    if (Prompter::current().message(
            QStringLiteral("Are you sure you wish to shut down the Brisvane Transmitter?"), Prompter::YesNo,
            Prompter::Question, QStringLiteral("Exit")) != Prompter::Yes)
        return false;
    Shutdown();
    return true;
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // A failed start ends the program itself; a close that does not come from this program (the session
    // ends) asks nothing.
    if (!m_shuttingDown && !m_startFailed)
        Shutdown();
    // The close is always accepted.
    event->accept();
}

void FrmMain::Shutdown() {
    // A second call, from closeEvent after hide or from another path, does nothing.
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    // The tick stops before the servers are shut down, so no tick talks to a server that is
    // ending.
    m_tick->stop();
    SystemShutdown shutdown({m_responder.get(), m_detector.get(), m_bubble.get()},
                            m_trayMain.context().Conn.get());
    // The system shutdown closes the service session and the other windows through these
    // callbacks.
    shutdown.setCloseSession([this] { m_trayMain.pages().KillSession(); });
    shutdown.setCloseWindows([this] { UnloadOtherWindows(); });
    shutdown.Run();
    m_tray->RemoveIcon();
    hide();
    Q_EMIT shutDown();
    // quit runs from the event loop 500 ms after this returns.
    QTimer::singleShot(500, qApp, &QCoreApplication::quit);
}

void FrmMain::changeEvent(QEvent* event) {
    // The base class handles the event first.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = isMinimized();
    // A window put away into the notification area is withdrawn, which the window manager may report as a
    // change to the normal state: it still counts as minimized.
    if (!isHidden())
        rememberMinimized(minimized);
    // Without a notification area a hidden window could not be brought back.
    if (minimized && m_tray->Visible())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void FrmMain::rememberMinimized(bool minimized) {
    // Stored as the string YES or NO under the settings key.
    SetKeyValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Minimized"),
                minimized ? QStringLiteral("YES") : QStringLiteral("NO"), REG_SZ);
}

void FrmMain::mousePressEvent(QMouseEvent* event) {
    // The link is a plain label, so its click is found here from the press position in window
    // coordinates.
    if (event->button() == Qt::LeftButton && m_link->isVisible() &&
        m_link->geometry().contains(event->position().toPoint())) {
        linkClicked();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // The offset is kept from where the window was pressed: pressed at (50, 10), a pointer at
    // global (400, 300) puts the window at (350, 290).
    m_dragOffset = event->position().toPoint();
    // Grabbing the mouse keeps the moves coming even when the pointer leaves the window.
    grabMouse();
}

void FrmMain::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void FrmMain::mouseReleaseEvent(QMouseEvent*) {
    // A release that ends no drag saves nothing.
    if (!m_dragging)
        return;
    releaseMouse();
    m_dragging = false;
    SaveWindowPos();
}

void FrmMain::SaveWindowPos() {
    // Pixels back to twips: x 100 is stored as 1500.
    SetKeyValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("WindowTop"), y() * kTwipsPerPixel,
                REG_DWORD);
    SetKeyValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("WindowLeft"), x() * kTwipsPerPixel,
                REG_DWORD);
}

void FrmMain::ShowAbout() {
    auto* about = new frmSplash(m_trayMain.context(), this);
    // The About window is deleted when it closes, and as a child of this window it goes with it in
    // any case.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

} // namespace brv
