/*
 * Carries out the user's decisions on netcast folders the detector reported missing. Load turns
 * keys into review entries with their stored paths. Apply walks the entries and, for each
 * decision, removes the channel, rewrites the folder's paths or tells the detector to ignore it.
 * Removals the service did not take are reported to the user once, at the end.
 */
#include "FolderChangeReview.h"

#include "ChannelRemoval.h"
#include "Semaphore.h"
#include "WizardProgram.h"

#include <QDir>
#include <QSqlQuery>
#include <algorithm>

namespace brv {

QString MissingFolder::StatusText() const {
    switch (State) {
    case Decision::Removed:
        return QStringLiteral("REMOVED");
    case Decision::Found:
        return QStringLiteral("FOUND");
    case Decision::Ignored:
        return QStringLiteral("IGNORED");
    case Decision::NotFound:
        break;
    }
    return QStringLiteral("NOT FOUND");
}

QList<MissingFolder> FolderChangeReview::Load(const QList<qint32>& keys) {
    QList<qint32> sorted = keys;
    // Sorting and then std::unique drops duplicate keys, so [7, 3, 7] loads two entries, 3 then 7,
    // each looked up once.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<MissingFolder> folders;
    for (qint32 key : sorted) {
        QSqlQuery row =
            m_program.db().query(QStringLiteral("select [folder] from folders where [key]=?"), {key});
        // A key whose row is gone by now yields no entry.
        if (row.next())
            folders.append({key, row.value(0).toString(), MissingFolder::Decision::NotFound, {}});
    }
    return folders;
}

bool FolderChangeReview::NetcastingFolder(const QString& folder) {
    // An exact string match, so the same folder written with a trailing slash counts as not
    // netcast.
    return m_program.db()
        .scalar(QStringLiteral("select [key] from folders where [folder]=?"), {folder})
        .isValid();
}

void FolderChangeReview::Apply(const QList<MissingFolder>& folders) {
    bool removalsTold = true;
    for (const MissingFolder& folder : folders) {
        switch (folder.State) {
        case MissingFolder::Decision::Removed:
            // The removal is called before the &&, so every removal runs even after an earlier one
            // failed; the flag stays true only while each one was taken.
            removalsTold = RemoveMissingFolder(folder.Key) && removalsTold;
            break;
        case MissingFolder::Decision::Found:
            RepathFolder(folder.Key, folder.NewFolder);
            break;
        case MissingFolder::Decision::Ignored:
            IgnoreFolder(folder.Key);
            break;
        case MissingFolder::Decision::NotFound:
            break;
        }
    }
    if (!removalsTold)
        ShowRemovalNotSent();
}

bool FolderChangeReview::RemoveMissingFolder(qint32 key) {
    m_program.TellDetector(kSemRemoveFolder, key);
    return DeleteChannel(m_program, key);
}

void FolderChangeReview::RepathFolder(qint32 key, const QString& newFolder) {
    DbConnection& db = m_program.db();
    // Normalized once, so the folder row and every rewritten file path share one form;
    // "D:/Media/./New/" becomes "D:/Media/New".
    const QString target = QDir::cleanPath(newFolder);
    {
        DbConnection::Transaction transaction(db);
        const QString oldFolder =
            db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key}).toString();
        QSqlQuery files =
            db.query(QStringLiteral("select [key], [path] from files where [folderkey]=?"), {key});
        QList<QPair<qint64, QString>> moved;
        // The rewrites are collected first and written after the select is read through; paths
        // outside the old folder are not written.
        while (files.next()) {
            const QString path = files.value(1).toString();
            const QString rewritten = ReplaceFolderPrefix(path, oldFolder, target);
            if (rewritten != path)
                moved.append({files.value(0).toLongLong(), rewritten});
        }
        for (const auto& [fileKey, path] : moved)
            db.exec(QStringLiteral("update files set [path]=? where [key]=?"), {path, fileKey});
        // AddToScan is set with the new path in the same transaction.
        db.exec(QStringLiteral("update folders set [folder]=?, [addtoscan]=1 where [key]=?"), {target, key});
        transaction.commit();
    }
    // The detector waits for AddToScan and the rewritten paths before it takes the folder up.
    m_program.TellDetector(kSemChangeFolder, key);
}

void FolderChangeReview::IgnoreFolder(qint32 key) {
    m_program.TellDetector(kSemIgnoreFolder, key);
}

// Example: path "C:/A/x.jpg", old "C:/A", new "D:/B" gives "D:/B/x.jpg"; "C:/AB/x.jpg" stays as it
// is, because the prefix tested is "C:/A/", with its slash.
QString ReplaceFolderPrefix(const QString& path, const QString& oldFolder, const QString& newFolder) {
    // An empty old folder would match every path, so it changes none.
    if (oldFolder.isEmpty())
        return path;
    if (path == oldFolder)
        return newFolder;
    const QString prefix = oldFolder.endsWith(QLatin1Char('/')) ? oldFolder : oldFolder + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return path;
    const QString base = newFolder.endsWith(QLatin1Char('/')) ? newFolder : newFolder + QLatin1Char('/');
    return base + path.mid(prefix.size());
}

} // namespace brv
