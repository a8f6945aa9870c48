#pragma once

#include <QList>
#include <QString>

namespace brv {

class DbConnection;
class cConnect;

// The channels' titles as the service knows them. The service is asked for one channel at a time; a title
// that changed there is written into Channels, never a blank one, and never over a title that was not set.
class ChannelTitles {
public:
    ChannelTitles(cConnect& connect, DbConnection& db) : m_connect(connect), m_db(db) {}

    void RefreshAllChannels(const QList<qint32>& folderKeys);
    void RefreshChannelInfo(qint32 folderKey);
    // True when the title was written.
    static bool SetChannelTitle(DbConnection& db, qint32 folderKey, const QString& title);

private:
    cConnect& m_connect;
    DbConnection& m_db;
};

} // namespace brv
