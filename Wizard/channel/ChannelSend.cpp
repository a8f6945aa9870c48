#include "ChannelSend.h"

#include "BRV_UI_Common.h"
#include "ContentIndexCommit.h"
#include "ProgramContext.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "Subscribers.h"
#include "cConnect.h"

#include <QElapsedTimer>

namespace brv {

ChannelSend::ChannelSend(ProgramContext& context, cConnect& connect)
    : m_context(context), m_connect(connect) {}

bool ChannelSend::SendChannelInfo(qint32 folderKey, const QString& folderPath,
                                  const ChannelWizardValues& values) {
    DbConnection& db = *m_context.Conn;
    const IndexBuildSettings settings{db, m_context.WorkFolder.IconPath(), m_context.WorkFolder.MiscPath(),
                                      m_context.DebugMode};
    const IndexBuild build = BuildContentIndex(settings, values, folderKey, WizardIndexMode::Channel);
    bool sent = false;
    if (!build.failed() && !build.Xml.isEmpty()) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (m_deadline - std::chrono::milliseconds(elapsed.elapsed()) >= std::chrono::seconds(1)) {
            m_connect.SendIndexUpdate(build.Xml);
            if (m_connect.Errors.isEmpty()) {
                sent = true;
                break;
            }
        }
        QString error;
        if (sent && !CommitContentIndex(db, build.Commit, error))
            m_connect.AddError(0, error);
    }
    Pause(250);
    MarkFolderTree(folderPath);
    WriteSemaphore(m_context.SemaphorePath, kSemAddFolder, QString::number(folderKey));
    ClearInviteFlags(folderKey);
    return sent;
}

bool ChannelSend::UndoCancelledRun(qint32 folderKey, bool folderIsNew, ChannelWizardMode mode) {
    DbConnection& db = *m_context.Conn;
    if (folderKey < 1)
        return true;
    if (folderIsNew)
        return db.exec(QStringLiteral("delete from folders where [key]=?"), {folderKey}) &&
               db.exec(QStringLiteral("delete from channels where [folderkey]=?"), {folderKey}) &&
               db.exec(QStringLiteral("delete from files where [folderkey]=?"), {folderKey});
    if (mode == ChannelWizardMode::ModeGivenFolder)
        return db.exec(QStringLiteral("update files set [wizardchange]=0, [changed]=0 where [folderkey]=?"),
                       {folderKey});
    return true;
}

bool ChannelSend::ClearInviteFlags(qint32 folderKey) {
    DbConnection& db = *m_context.Conn;
    const QVariant list =
        db.scalar(QStringLiteral("select [invitationlist] from channels where [folderkey]=?"), {folderKey});
    if (!list.isValid() || list.isNull())
        return !db.lastFailed();
    return db.exec(QStringLiteral("update channels set [invitationlist]=? where [folderkey]=?"),
                   {Subscribers::AddressesOnly(list.toString()), folderKey});
}

} // namespace brv
