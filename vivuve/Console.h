#pragma once

#include "ChannelListModel.h"
#include "ChannelMove.h"
#include "ConsoleCommands.h"
#include "ConsoleSession.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace brv {

class ProgramContext;

// The channels console without its window: the channel list kept in step with the database every 2.5 s,
// the titles asked of the service every 20 s, the toolbar's commands and the move of a channel.
class Console : public QObject {
    Q_OBJECT
public:
    // The context's database and work folders serve the whole run; gatewayUrl is the URL setting.
    Console(ProgramContext& context, const QString& gatewayUrl, ChannelMove::FolderMarks marks = {},
            QObject* parent = nullptr);
    ~Console() override;

    ChannelListModel& model() { return m_model; }
    ConsoleCommands& commands() { return m_commands; }
    ConsoleSession& session() { return m_session; }
    ChannelMove& mover() { return m_move; }
    bool hasChannels() const { return m_hasChannels; }

    // Fills the list, starts both refreshes and opens the session. False when no session opened: the
    // console then ends.
    bool Start();
    void FillFolderList();
    void RefreshAllChannels();
    // Stops the refreshes, closes the session and takes the process off the registry.
    void Shutdown();

    void setRefreshIntervals(int listMs, int titlesMs);

signals:
    // The list gained its first channel or lost its last one.
    void hasChannelsChanged(bool hasChannels);
    void closeRequested();

private:
    void startTimers();

    ProgramContext& m_context;
    ChannelListModel m_model;
    ConsoleSession m_session;
    ChannelMove m_move;
    ConsoleCommands m_commands;
    QTimer m_refresh;
    QTimer m_refreshTitles;
    bool m_hasChannels = false;
    bool m_shutDown = false;
};

} // namespace brv
