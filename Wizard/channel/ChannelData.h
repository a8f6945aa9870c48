#pragma once

#include "ChannelState.h"

#include <QList>
#include <QString>

namespace brv {

class cConnect;
class cResponse;
class DbConnection;
class MediaListModel;
class Subscribers;

// Loads what is known of a channel into the wizard and writes it back at Finish.
class ChannelData {
public:
    struct Settings {
        DbConnection& Conn;
        // Where the invitation templates and the debug copies of the reply are kept.
        QString MiscPath;
        bool DebugMode = false;
    };

    ChannelData(const Settings& settings, ChannelState& state, MediaListModel& media,
                Subscribers& subscribers);

    // The media rows of the folder, with the default representative item chosen.
    void FillItemList();
    // Asks the service for the channel (command 118) and fills the wizard from its reply.
    void GetChannelInfo(cConnect& connect);
    // Fills the wizard from a reply of the service.
    void ApplyChannelReply(const cResponse& reply);
    // What the service left empty, from the Channels row; the folder's name as the default title.
    void FillChannelDetails();
    // The three loads in their order, after the invitees of an earlier load were dropped; without a
    // session only the database is read.
    void LoadChannel(cConnect* connect);

    // Finish's writes: the Channels row, then every media row (local files into Files, web items into the
    // state's web items). False, with the reason in error, when the database refused.
    bool SaveChannelInfo(const QString& inviteList, const QString& message, QString& error);
    bool SaveItemInfo(QString& error);
    // Going back to the folder choice undoes the preparation as a cancel does.
    bool UndoPreparedFolder(QString& error);

    static QString BreakTagsToCrLf(QString text);

private:
    bool replyBelongsToFolder(const cResponse& reply) const;
    void applyMediaElement(const QString& name, const QString& value);
    void writeTemplate(const QString& fileName, const QString& text) const;
    void writeDebugCopy(const QString& fileName, const QString& text) const;

    Settings m_settings;
    ChannelState& m_state;
    MediaListModel& m_media;
    Subscribers& m_subscribers;
};

} // namespace brv
