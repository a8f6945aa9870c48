/*
 * Wires the console together: the list model, the session, the mover and the toolbar commands all
 * work on the program context's database. Two single-shot timers re-arm themselves after each run,
 * one refreshing the list and one the titles. The process registers its PID on construction and
 * unregisters it in Shutdown.
 */
#include "Console.h"

#include "ChannelTitles.h"
#include "Standard_Functions.h"
#include "store/BRV_Tx_PID.h"
#include "store/ProgramContext.h"

#include <QCursor>
#include <QGuiApplication>

namespace brv {

namespace {

constexpr int kListRefreshMs = 2500;
constexpr int kTitleRefreshMs = 20000;

} // namespace

Console::Console(ProgramContext& context, const QString& gatewayUrl, ChannelMove::FolderMarks marks,
                 QObject* parent)
    : QObject(parent), m_context(context), m_session(*context.Conn, gatewayUrl, context.DebugMode),
      m_move(*context.Conn, context.SemaphorePath, std::move(marks)),
      m_commands(
          context.SiteBase, [this] { return m_session.SessionForPage(); },
          {[this](const ChannelSelection& selection) { m_move.MoveChannel(selection.key, selection.path); },
           [this] { emit closeRequested(); }}) {
    // Each interval counts from the end of the previous run.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kListRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        FillFolderList();
        m_refresh.start();
    });
    m_refreshTitles.setSingleShot(true);
    m_refreshTitles.setInterval(kTitleRefreshMs);
    connect(&m_refreshTitles, &QTimer::timeout, this, [this] {
        RefreshAllChannels();
        m_refreshTitles.start();
    });
    RegisterPID(*m_context.Conn, m_context.PID);
}

Console::~Console() {
    Shutdown();
}

void Console::setRefreshIntervals(int listMs, int titlesMs) {
    m_refresh.setInterval(listMs);
    m_refreshTitles.setInterval(titlesMs);
}

// The list and the timers start before the login, so the timers are already running when Start
// returns false; Shutdown stops them.
bool Console::Start() {
    FillFolderList();
    startTimers();
    if (m_session.LoginAndOpenSession() != 0)
        return false;
    RefreshAllChannels();
    return true;
}

void Console::startTimers() {
    m_refresh.start();
    m_refreshTitles.start();
}

void Console::FillFolderList() {
    const bool hasChannels = m_model.FillFolderList(*m_context.Conn, GetMyDocumentsPath());
    // hasChannelsChanged fires only on a change; a first read with no folders emits nothing, since
    // m_hasChannels starts false.
    if (hasChannels == m_hasChannels)
        return;
    m_hasChannels = hasChannels;
    emit hasChannelsChanged(hasChannels);
}

void Console::RefreshAllChannels() {
    cConnect* connect = m_session.connect();
    // Without a connection from the session there is no title round.
    if (!connect)
        return;
    // The list may change while the service is asked: the keys are taken once.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Each round gets a new ChannelTitles whose renewal goes through the session, so a refused
    // session is replaced there for the whole console.
    ChannelTitles(*connect, *m_context.Conn, [this](const cResponse& refusal) {
        return m_session.RenewAfter(refusal);
    }).RefreshAllChannels(m_model.keys());
    QGuiApplication::restoreOverrideCursor();
}

void Console::Shutdown() {
    // Shutdown runs once: the destructor calls it again after an explicit shutdown, and it then
    // does nothing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_refresh.stop();
    m_refreshTitles.stop();
    m_session.Close();
    UnregisterPID(*m_context.Conn, m_context.PID);
}

} // namespace brv
