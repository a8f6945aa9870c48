#include "ChannelTitles.h"

#include "DbConnection.h"
#include "cConnect.h"

namespace brv {

void ChannelTitles::RefreshAllChannels(const QList<qint32>& folderKeys) {
    for (const qint32 key : folderKeys)
        RefreshChannelInfo(key);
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
