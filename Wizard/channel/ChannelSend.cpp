#include "ChannelSend.h"

#include "BRV_UI_Common.h"
#include "ProgramContext.h"
#include "Prompter.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "Subscribers.h"
#include "WizardHooks.h"
#include "cConnect.h"

namespace brv {

ChannelSend::ChannelSend(ProgramContext& context, cConnect& connect, int thumbSize)
    : m_context(context), m_connect(connect), m_thumbSize(thumbSize) {}

void ChannelSend::setClock(IndexSender::Clock elapsed, IndexSender::Pause pause) {
    m_elapsed = std::move(elapsed);
    m_pause = std::move(pause);
}

bool ChannelSend::SendChannelInfo(qint32 folderKey, const QString& folderPath,
                                  const ChannelWizardValues& values) {
    ScopedWaitMessage wait(SendingMessage);
    DbConnection& db = *m_context.Conn;
    const IndexBuildSettings settings{db, m_context.WorkFolder.IconPath(), m_context.WorkFolder.MiscPath(),
                                      m_context.DebugMode, m_thumbSize};
    IndexSender sender(m_connect, db, m_deadline, SendPause);
    if (m_elapsed)
        sender.setClock(m_elapsed, m_pause);
    const bool sent = sender.Send(BuildContentIndex(settings, values, folderKey, WizardIndexMode::Channel));
    Pause(250);
    MarkFolderTree(folderPath);
    // Before the detector hears of the folder, so its first look finds the channel waiting.
    if (!sent)
        LeaveToDetector(folderKey);
    WriteSemaphore(m_context.SemaphorePath, kSemAddFolder, QString::number(folderKey));
    // The detector's index carries the list as stored: its flags are what the invitations go out by.
    if (sent)
        ClearInviteFlags(folderKey);
    wait.Close();
    if (!sent)
        Prompter::current().message(NotSentMessage, Prompter::OkOnly, Prompter::Exclamation, NotSentTitle);
    return sent;
}

bool ChannelSend::LeaveToDetector(qint32 folderKey) {
    // A row without a flag gets Changed, so the detector's index describes every file of the channel, as
    // the wizard's would have.
    return m_context.Conn->exec(
        QStringLiteral("update files set [wizardchange]=0, [changed]=CASE WHEN ifnull([new],0)=0 and "
                       "ifnull([changed],0)=0 and ifnull([renamed],0)=0 and ifnull([deleted],0)=0 THEN 1 "
                       "ELSE [changed] END where [folderkey]=?"),
        {folderKey});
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
