#include "ChannelRemoval.h"

#include "FolderRows.h"
#include "Semaphore.h"
#include "WizardHooks.h"
#include "WizardProgram.h"

namespace brv {

void RemoveChannel(WizardProgram& program, qint32 folderKey) {
    DbConnection& db = program.db();
    const QString path =
        db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {folderKey}).toString();
    if (path.trimmed().isEmpty())
        return;
    // The detector waits until the Folders row is gone, then stops watching the folder.
    program.TellDetector(kSemRemoveFolder, folderKey);
    DeleteFolderRows(db, folderKey);
    if (program.Connect())
        program.Connect()->DeleteFolder(folderKey);
    FolderMarker::current().UnmarkFolderTree(path);
}

} // namespace brv
