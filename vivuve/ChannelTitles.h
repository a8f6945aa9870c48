#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace brv {

class DbConnection;
class cConnect;
class cResponse;

// The channels' titles as the service knows them. The service is asked for one channel at a time; a title
// that changed there is written into Channels, never a blank one, and never over a title that was not set.
class ChannelTitles {
public:
    // Opens a new session after the service refused the one the request carried; true when one is open.
    using Renewal = std::function<bool(const cResponse& refusal)>;

    // Without a renewal a refused session stays as it is.
    ChannelTitles(cConnect& connect, DbConnection& db, Renewal renew = {})
        : m_connect(connect), m_db(db), m_renew(std::move(renew)) {}

    // Asks for each channel in turn. The first request of the round that the service refuses before any
    // was answered renews the session and is asked again in the new one. The round stops once no session
    // is left.
    void RefreshAllChannels(const QList<qint32>& folderKeys);
    void RefreshChannelInfo(qint32 folderKey);
    // True when the title was written.
    static bool SetChannelTitle(DbConnection& db, qint32 folderKey, const QString& title);

private:
    cConnect& m_connect;
    DbConnection& m_db;
    Renewal m_renew;
};

} // namespace brv
