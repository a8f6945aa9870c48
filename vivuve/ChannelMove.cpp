/*
 * Lets the user point a channel at another folder. MoveChannel asks for folders until one is
 * usable, turning away the current folder and any folder already in Folders. RenameFolder then
 * rewrites the Folders and Files rows in one transaction, writes the move semaphore with the
 * folder key, pauses and moves the folder marks from the old path to the new one.
 */
#include "ChannelMove.h"

#include "BRV_UI_Common.h"
#include "Prompter.h"
#include "Semaphore.h"
#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QFileInfo>

namespace brv {

namespace {

const QString kPickPrompt = QStringLiteral(
    "Browse to the folder that contains the media you want to appear in this Channel and click 'OK'");

// Paths are compared in absolute, cleaned form, so "/a/./b/" and "/a/b" count as one folder; a
// blank path gives an empty string, which MoveChannel takes as a cancel.
QString cleanFolder(const QString& path) {
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
}

} // namespace

ChannelMove::FolderMarks ChannelMove::FolderIcons() {
    return {UnmarkFolderTree, MarkFolderTree};
}

ChannelMove::ChannelMove(DbConnection& db, const QString& semaphorePath, FolderMarks marks)
    : m_db(db), m_semaphorePath(semaphorePath), m_marks(std::move(marks)) {}

bool ChannelMove::MoveChannel(qint32 folderKey, const QString& currentPath) {
    Prompter& prompter = Prompter::current();
    for (;;) {
        const QString choice = cleanFolder(prompter.chooseFolder(kPickPrompt, currentPath));
        if (choice.isEmpty())
            return false;
        // Picking the current folder again offers OK to choose once more or Cancel to give up.
        if (choice == cleanFolder(currentPath)) {
            const auto answer = prompter.message(
                QStringLiteral("The folder you have selected is the same as the "
                               "original folder. Please select a different folder."),
                Prompter::OkCancel, Prompter::Exclamation, QStringLiteral("Same Folder Selected"));
            if (answer == Prompter::Cancel)
                return false;
            continue;
        }
        if (NetcastingFolder(choice)) {
            prompter.message(
                QStringLiteral("The folder you have selected is already being Netcast. Please select "
                               "a different folder."),
                Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("Folder Already Netcast"));
            continue;
        }
        // A choice that FolderExists rejects leads straight to another pick, with no message here.
        if (!FolderExists(choice))
            continue;
        return RenameFolder(folderKey, choice);
    }
}

bool ChannelMove::NetcastingFolder(const QString& path) {
    // The folder counts as netcast when the lookup yields a valid value.
    return m_db.scalar(QStringLiteral("select [key] from folders where [folder]=?"), {cleanFolder(path)})
        .isValid();
}

bool ChannelMove::RenameFolder(qint32 folderKey, const QString& newPath) {
    const QVariant old =
        m_db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {folderKey});
    if (!old.isValid())
        return false;
    const QString oldPath = old.toString();
    // Nothing is signalled and no mark moves unless the rows were rewritten and committed.
    if (!moveRows(folderKey, oldPath, newPath))
        return false;
    WriteSemaphore(m_semaphorePath, kSemMoveFolder, QString::number(folderKey));
    Pause(m_pauseMs);
    // Either mark hook may be empty; that step is then skipped.
    if (m_marks.unmark)
        m_marks.unmark(oldPath);
    if (m_marks.mark)
        m_marks.mark(newPath);
    return true;
}

bool ChannelMove::moveRows(qint32 folderKey, const QString& oldPath, const QString& newPath) {
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive())
        return false;
    // The trailing slash keeps a sibling folder such as "/a/bc" from matching folder "/a/b".
    const QString oldPrefix = oldPath + QLatin1Char('/');
    // The database counts characters, not UTF-16 units.
    const qsizetype prefixLength = oldPrefix.toUcs4().size();
    // Worked example: old "/m/a", new "/n"; prefix "/m/a/" has length 5, so "/m/a/s/f.mp4" matches
    // and becomes "/n/" followed by substr from 6, "s/f.mp4", giving "/n/s/f.mp4". The folder row
    // also gets addtoscan set to 1.
    const bool moved =
        m_db.exec(QStringLiteral("update files set [path]=? || substr([path], ?) where [folderkey]=? and "
                                 "substr([path], 1, ?)=?"),
                  {newPath + QLatin1Char('/'), prefixLength + 1, folderKey, prefixLength, oldPrefix}) &&
        m_db.exec(QStringLiteral("update folders set [folder]=?, [addtoscan]=1 where [key]=?"),
                  {newPath, folderKey});
    // Commits only when both updates ran; a failed commit also gives false.
    return moved && transaction.commit();
}

} // namespace brv
