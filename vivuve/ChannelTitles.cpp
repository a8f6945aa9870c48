#include "ChannelTitles.h"

#include "ConsoleSession.h"
#include "cConnect.h"
#include "store/DbConnection.h"

namespace brv {

// Once a round at most, so a service that refuses every new session too is asked no faster than the rounds
// come; and not once the session was answered this round, since a refusal after that is the channel's own.
// A round ends where the wrapper is left without a session: each further request would ask for one.
void ChannelTitles::RefreshAllChannels(const QList<qint32>& folderKeys) {
    bool mayRenew = bool(m_renew);
    for (const qint32 key : folderKeys) {
        RefreshChannelInfo(key);
        if (m_connect.SessionKey == 0)
            return;
        const cResponse& reply = m_connect.Response;
        if (reply.Errors.isEmpty()) {
            mayRenew = false;
        } else if (mayRenew && ConsoleSession::RefusedByService(reply)) {
            mayRenew = false;
            if (m_renew(reply))
                RefreshChannelInfo(key);
        }
    }
}

void ChannelTitles::RefreshChannelInfo(qint32 folderKey) {
    m_connect.GetChannelInfo(0, folderKey);
    for (const cReponseElement& element : m_connect.Response.Elements) {
        if (element.Name.toUpper() == QLatin1String("TITLE")) {
            SetChannelTitle(m_db, folderKey, element.Value);
            return;
        }
    }
}

bool ChannelTitles::SetChannelTitle(DbConnection& db, qint32 folderKey, const QString& title) {
    if (title.trimmed().isEmpty())
        return false;
    QSqlQuery update =
        db.query(QStringLiteral("update channels set [title]=? where [folderkey]=? and [title] is "
                                "not null and [title]<>?"),
                 {title, folderKey, title});
    return update.isActive() && update.numRowsAffected() > 0;
}

} // namespace brv
