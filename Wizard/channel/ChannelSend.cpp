/*
 * Sends a finished channel or undoes a cancelled run's preparation, using the program context's
 * database, paths and debug mode. The send builds the folder's content index at the given
 * thumbnail size and hands it to an outbox sender bound to the deadline and to any test clock.
 * Whether or not the service took the document, it then releases the wizard's hold, marks the
 * folder tree and writes an add-folder semaphore carrying the key.
 */
#include "ChannelSend.h"

#include "BRV_UI_Common.h"
#include "FolderPreparation.h"
#include "Prompter.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "WizardHooks.h"
#include "cConnect.h"
#include "store/ProgramContext.h"
#include "store/WizardHolds.h"

namespace brv {

ChannelSend::ChannelSend(ProgramContext& context, cConnect& connect, int thumbSize)
    : m_context(context), m_connect(connect), m_thumbSize(thumbSize) {}

void ChannelSend::setClock(OutboxSender::Clock elapsed, OutboxSender::Pause pause) {
    m_elapsed = std::move(elapsed);
    m_pause = std::move(pause);
}

bool ChannelSend::SendChannelInfo(qint32 folderKey, const QString& folderPath,
                                  const ChannelWizardValues& values) {
    ScopedWaitMessage wait(SendingMessage);
    DbConnection& db = *m_context.Conn;
    const IndexBuildSettings settings{db, m_context.WorkFolder.IconPath(), m_context.WorkFolder.MiscPath(),
                                      m_context.DebugMode, m_thumbSize};
    OutboxSender sender(m_connect, db, m_deadline);
    // Without a test clock the sender keeps its own timing, so a set clock only replaces time for
    // this send.
    if (m_elapsed)
        sender.setClock(m_elapsed, m_pause);
    const bool sent = sender.SendDocument(
        folderKey, BuildContentIndex(settings, values, folderKey, WizardIndexMode::Channel));
    // The channel is finished: what the service has not taken waits in the outbox, not in the wizard's hold.
    WizardHolds(db).Release(folderKey);
    Pause(250);
    MarkFolderTree(folderPath);
    WriteSemaphore(m_context.SemaphorePath, kSemAddFolder, QString::number(folderKey));
    wait.Close();
    if (!sent)
        Prompter::current().message(NotSentMessage, Prompter::OkOnly, Prompter::Exclamation, NotSentTitle);
    return sent;
}

bool ChannelSend::UndoCancelledRun(qint32 folderKey) {
    // A key below 1 means no folder was prepared, so there is nothing to undo and the run counts
    // as undone.
    return folderKey < 1 || FolderPreparation::Undo(*m_context.Conn, folderKey);
}

} // namespace brv
