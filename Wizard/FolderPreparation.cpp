/*
 * Prepares a netcast folder in fixed steps: the given text is resolved to a folder, checked for
 * readability, found or inserted in Folders under a hold, counted when new, and scanned into
 * Files. Each step yields a key or a negative PrepResult, and a failure after the row exists goes
 * through Rollback. The count and the scan run on workers through RunOffThread, while the status
 * and the abort flag are shared with the calling window.
 */
#include "FolderPreparation.h"

#include "BusService.h"
#include "FileLister.h"
#include "OffThread.h"
#include "Prompter.h"
#include "ShellLink.h"
#include "Standard_Functions.h"
#include "cFolderSearch.h"
#include "index/cExclusionMgr.h"
#include "store/DbConnection.h"
#include "store/WizardHolds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace brv {

namespace {

const QString kInspecting = QStringLiteral("Inspecting folder(s)... Please wait.");

bool askYesNo(const QString& text, Prompter::Icon icon, const QString& title) {
    return Prompter::current().message(text, Prompter::YesNo, icon, title) == Prompter::Yes;
}

// Relative paths are made absolute against the current directory before "." and ".." are folded
// out.
QString cleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Why the folder's entries cannot be listed, as the system says it; empty when they can.
QString unreadableReason(const QString& folder) {
    std::error_code error;
    // Opening the iterator is enough to learn whether listing is allowed; the error_code form
    // reports the failure instead of throwing.
    std::filesystem::directory_iterator(std::filesystem::path(QFile::encodeName(folder).constData()), error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
}

} // namespace

QString ShortcutTarget(const QString& linkPath) {
    const QString target = ShellLink::target(linkPath);
    // A shortcut to a file, or to a missing target, yields "", so the caller treats the path
    // itself.
    return FolderExists(target) ? target : QString();
}

FolderPreparation::FolderPreparation(DbConnection& db, cExclusionMgr& exclusions)
    : m_db(db), m_exclusions(exclusions) {}

QString FolderPreparation::Status() const {
    const QMutexLocker lock(&m_statusLock);
    return m_status;
}

void FolderPreparation::setStatus(const QString& status) {
    {
        const QMutexLocker lock(&m_statusLock);
        m_status = status;
    }
    // The observer is called outside the lock, so an observer that calls Status() does not block
    // on the non-recursive mutex.
    if (m_observer)
        m_observer(status);
}

qint32 FolderPreparation::PrepareFolder(QString& path, bool& isNew) {
    // Cleared so an Abort from an earlier preparation does not cancel this one.
    m_abort = false;
    QString folder;
    // Quotes are stripped and whitespace trimmed first; any nonzero result is already a
    // PrepResult.
    if (const qint32 refused = resolveFolder(QString(path).remove(QLatin1Char('"')).trimmed(), folder))
        return refused;
    // A folder the user cannot read would become a channel that never has anything to send.
    if (const QString reason = unreadableReason(folder); !reason.isEmpty()) {
        Prompter::current().message(
            QStringLiteral("The folder \"%1\" cannot be read: %2. Only a folder you can read can be netcast.")
                .arg(folder, reason),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("FOLDER NOT READABLE"));
        return PrepAborted;
    }
    const qint32 key = findOrAddFolder(folder, isNew);
    // 0 means the insert, the hold or the commit failed.
    if (key <= 0)
        return PrepAborted;
    qint32 result = key;
    if (isNew) {
        const bool small = countFolderFiles(folder);
        // Checked before the size answer, because an aborted count stops early and its count
        // proves nothing.
        if (m_abort)
            result = PrepAborted;
        else if (!small &&
                 !askYesNo(QStringLiteral("The folder path you have selected contains more than %1 files. "
                                          "Netcasting this folder may take several minutes to complete. Are "
                                          "you sure you want to continue with this folder?")
                               .arg(kLargeFolderCount),
                           Prompter::Exclamation, QStringLiteral("LARGE FILE COUNT")))
            result = PrepDeclined;
    }
    // An existing folder skips the count and goes straight to the scan; a declined or aborted new
    // one is not scanned.
    if (result > 0)
        result = scanFolder(folder, key);
    // Any failure from here on has a row and a hold to give up, for an existing folder too.
    if (result <= 0) {
        Rollback(key);
        return result;
    }
    // The caller's path changes only on success, to the resolved folder.
    path = folder;
    return key;
}

qint32 FolderPreparation::resolveFolder(const QString& given, QString& folder) {
    const QString target = ShortcutTarget(given);
    if (!target.isEmpty()) {
        folder = target;
        return 0;
    }
    if (FolderExists(given)) {
        folder = cleanPath(given);
        return 0;
    }
    // A path that is neither a folder nor an existing file ends the preparation.
    if (!FileExists(given)) {
        Prompter::current().message(QStringLiteral("The file you have specified does not exist."),
                                    Prompter::OkOnly, Prompter::Exclamation,
                                    QStringLiteral("File Not Found"));
        return PrepAborted;
    }
    if (!askYesNo(
            QStringLiteral("Netcasting one file in a folder (e.g., sending it to Brisvane) will cause all "
                           "the other files in the folder to be netcast too. Do you want to netcast a "
                           "Channel that will contain all the files in this folder?"),
            Prompter::Question, QStringLiteral("Netcast Entire Folder?")))
        return PrepNotWholeFolder;
    // The folder that holds the file or the shortcut itself, not the shortcut's target.
    folder = GetParentPath(cleanPath(given));
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    return 0;
}

qint32 FolderPreparation::findOrAddFolder(const QString& folder, bool& isNew) {
    DbConnection::Transaction transaction(m_db);
    const QVariant found =
        m_db.scalar(QStringLiteral("select [key] from folders where [folder]=?"), {folder});
    qint32 key = found.toInt();
    // An invalid QVariant means no row; a found key is used as it is.
    if (!found.isValid()) {
        if (!m_db.exec(QStringLiteral("insert into folders ([UserKey], [Folder], [New], [Type]) "
                                      "values (1, ?, 1, 0)"),
                       {folder}))
            return 0;
        // Read in the same transaction on the same connection, so it is this insert's key.
        key = m_db.scalar(QStringLiteral("select last_insert_rowid()")).toInt();
    }
    // Held before the scan flags a row, and together with a new folder's row: whatever ends this program,
    // neither outlives it unsettled.
    QString error;
    // Any failure returns 0 without committing.
    if (WizardHolds(m_db).HoldFolder(key, !found.isValid(), error) == 0 || !transaction.commit())
        return 0;
    isNew = !found.isValid();
    return key;
}

bool FolderPreparation::countFolderFiles(const QString& folder) {
    setStatus(kInspecting);
    int count = 0;
    // The walk stops once the count passes kLargeFolderCount, at 501, since only "more than 500"
    // matters; excluded files are not counted.
    RunOffThread([&] {
        FileLister::listTree(
            folder,
            [&](ListedFile&& file) {
                if (!m_exclusions.IsExcludedListed(file.folder + file.name, file.size))
                    ++count;
            },
            [&] { return m_abort || count > kLargeFolderCount; });
    });
    return count <= kLargeFolderCount;
}

qint32 FolderPreparation::scanFolder(const QString& folder, qint32 folderKey) {
    cFolderSearch search;
    search.path = folder;
    bool saved = false;
    QString error;
    const QString dbPath = m_db.path();
    // The save opens its own connection by the stored path on whichever thread runs it, never
    // using m_db there.
    const auto save = [&] {
        // A connection belongs to the thread that opened it.
        DbConnection worker(dbPath);
        saved = worker.isOpen() && search.SaveToDB(worker, folderKey, m_abort, error);
    };
    // Files too large to netcast are told of between the walk and the writing; without any, the walk's thread
    // goes straight on to write.
    RunOffThread([&] {
        search.Search(m_exclusions, m_abort, [this](const QString& s) { setStatus(s); });
        // Without oversize alerts the save runs on the walk's worker at once; otherwise it waits
        // until the user has seen the warning.
        if (!m_abort && search.AlertCount == 0)
            save();
    });
    if (m_abort)
        return PrepAborted;
    if (search.AlertCount > 0) {
        Prompter::current().message(
            QStringLiteral(
                "At least one file exceeds Solvary's single file size limit. It will not be Netcast."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("MEDIA TOO LARGE"));
        RunOffThread(save);
    }
    if (!saved && !m_abort)
        Prompter::current().message(
            QStringLiteral("The files of the folder could not be stored: %1").arg(error), Prompter::OkOnly,
            Prompter::Exclamation, QStringLiteral("DATABASE ERROR"));
    if (!saved)
        return PrepAborted;
    // An empty folder is saved first and asked about afterwards, so a declined answer leads the
    // caller to roll back what was saved.
    if (search.Files.empty() &&
        !askYesNo(QStringLiteral("This folder has no files in it. Do you want to continue?"),
                  Prompter::Exclamation, QStringLiteral("NO MEDIA")))
        return PrepDeclined;
    return folderKey;
}

void FolderPreparation::Rollback(qint32 folderKey) {
    if (folderKey > 0)
        Undo(m_db, folderKey);
}

bool FolderPreparation::Undo(DbConnection& db, qint32 folderKey) {
    const bool undone = WizardHolds(db).Undo(folderKey);
    // The detector is told after every undo, whether or not Undo reports success.
    BusService::tell(QStringLiteral("brv_tx_detect.command"), QStringLiteral("RowsReturned"));
    return undone;
}

} // namespace brv
