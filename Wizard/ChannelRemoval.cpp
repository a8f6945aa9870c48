#include "ChannelRemoval.h"

#include "OutboxSender.h"
#include "Prompter.h"
#include "Semaphore.h"
#include "WizardHooks.h"
#include "WizardProgram.h"
#include "store/FolderRows.h"
#include "store/Outbox.h"

namespace brv {

bool RemoveChannel(WizardProgram& program, qint32 folderKey) {
    DbConnection& db = program.db();
    const QString path =
        db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {folderKey}).toString();
    if (path.trimmed().isEmpty())
        return true;
    // The detector waits until the Folders row is gone, then stops watching the folder.
    program.TellDetector(kSemRemoveFolder, folderKey);
    const bool told = DeleteChannel(program, folderKey);
    FolderMarker::current().UnmarkFolderTree(path);
    return told;
}

bool DeleteChannel(WizardProgram& program, qint32 folderKey) {
    DbConnection& db = program.db();
    const std::chrono::milliseconds limit = program.timing().DeletionSend;
    qint64 kept = 0;
    QString error;
    {
        DbConnection::Transaction transaction(db);
        if (transaction.isActive() && DeleteFolderRowsWithin(db, folderKey))
            kept = Outbox(db).KeepDeletion(folderKey, error);
        if (kept != 0 && !transaction.commit()) {
            Outbox(db).Release(kept);
            kept = 0;
        }
    }
    cConnect* connect = program.Connect();
    if (kept != 0) {
        if (connect)
            return OutboxSender(*connect, db, limit).DeliverKept(folderKey, kept);
        Outbox(db).Release(kept);
        return false;
    }
    // The database refused to keep it: the channel goes all the same, as the user asked, and the service is
    // told once.
    DeleteFolderRows(db, folderKey);
    if (!connect)
        return false;
    connect->AddError(0, error.isEmpty() ? db.lastError() : error);
    return connect->DeleteFolder(folderKey);
}

void ShowRemovalNotSent() {
    Prompter::current().message(kRemovalNotSentMessage, Prompter::OkOnly, Prompter::Exclamation,
                                kRemovalNotSentTitle);
}

} // namespace brv
