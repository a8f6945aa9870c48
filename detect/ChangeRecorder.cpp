#include "ChangeRecorder.h"

#include "DbConnection.h"
#include "Standard_Functions.h"
#include "cExclusionMgr.h"
#include "cNewItems.h"

#include <QDateTime>

namespace brv {

ChangeRecorder::ChangeRecorder(DbConnection& db, const QString& semaphoreFolder, cExclusionMgr& exclusions,
                               cNewItems& newItems, qint32& exAlerts, SemaphoreHandler onSemaphore)
    : m_db(db),
      m_semaphoreFolder(semaphoreFolder.endsWith(QLatin1Char('/')) ? semaphoreFolder
                                                                   : semaphoreFolder + QLatin1Char('/')),
      m_exclusions(exclusions), m_newItems(newItems), m_exAlerts(exAlerts),
      m_onSemaphore(std::move(onSemaphore)) {}

void ChangeRecorder::RecordChange(const cChangedFile& change) {
    if (change.path == m_semaphoreFolder) {
        if (!change.Deleted && m_onSemaphore)
            m_onSemaphore(change.Name);
        return;
    }
    if (change.Attr & AttrHidden)
        return;
    if (change.Deleted) {
        recordVanished(change);
        return;
    }
    if (m_exclusions.IsExcluded(change.CompleteName)) {
        if (m_exclusions.AlertLast)
            ++m_exAlerts;
        return;
    }
    if (change.IsNew)
        recordNew(change);
    else if (change.Renamed)
        recordRenamed(change);
    else
        recordChanged(change);
}

QVariant ChangeRecorder::rowKey(const cChangedFile& change) {
    return m_db.scalar(QStringLiteral("select [key] from files where [folderkey]=? and [path]=?"),
                       {change.FolderKey, change.CompleteName});
}

QVariant ChangeRecorder::writeFileRow(const cChangedFile& change, bool isNew) {
    const QString path = change.path + change.Name;
    const QString title = GetShortcutField(path, QStringLiteral("TITLE"));
    const QString cargo = GetShortcutField(path, QStringLiteral("CARGO"));
    const QVariantList facts = {change.Name,
                                path,
                                change.FolderKey,
                                change.Size,
                                DbFileTime(change.LastModified),
                                DbFileTime(change.Created),
                                change.Attr};
    QVariant key = rowKey(change);
    if (!key.isValid()) {
        const bool ok =
            m_db.exec(QStringLiteral("insert into files ([Filename], [Path], [FolderKey], [Size], "
                                     "[ModDateTime], [CreateDateTime], [Attributes], [UserKey], [New], "
                                     "[Changed], [Renamed], [Deleted], [WizardChange], [TokenMedia], "
                                     "[Version], [Sequence], [Title], [Cargo]) "
                                     "values (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, 0, 0, 0, 0, ?, 0, ?, ?)"),
                      facts + QVariantList{isNew ? 0 : 1, isNew ? 1 : 2, title,
                                           isNew && cargo.trimmed().isEmpty() ? QVariant() : cargo});
        return ok ? m_db.scalar(QStringLiteral("select last_insert_rowid()")) : QVariant();
    }
    if (isNew) {
        m_db.exec(QStringLiteral(
                      "update files set [Filename]=?, [Path]=?, [FolderKey]=?, [Size]=?, [ModDateTime]=?, "
                      "[CreateDateTime]=?, [Attributes]=?, [UserKey]=1, [New]=1, [Changed]=0, "
                      "[Renamed]=0, [Deleted]=0, [Version]=1, "
                      "[Title]=CASE WHEN trim(?)='' THEN [Title] ELSE ? END, "
                      "[Cargo]=CASE WHEN trim(?)='' THEN [Cargo] ELSE ? END where [key]=?"),
                  facts + QVariantList{title, title, cargo, cargo, key});
    } else {
        m_db.exec(QStringLiteral(
                      "update files set [Filename]=?, [Path]=?, [FolderKey]=?, [Size]=?, [ModDateTime]=?, "
                      "[CreateDateTime]=?, [Attributes]=?, [UserKey]=1, [Changed]=1, [Renamed]=0, "
                      "[Deleted]=0, [Version]=CASE WHEN [Version] IS NULL THEN 1 ELSE [Version]+1 END, "
                      "[Title]=?, [Cargo]=? where [key]=?"),
                  facts + QVariantList{title, cargo, key});
    }
    return key;
}

void ChangeRecorder::recordNew(const cChangedFile& change) {
    if (!m_db.scalar(QStringLiteral("select [key] from folders where [key]=?"), {change.FolderKey}).isValid())
        return;
    // The look-up and the write are one step, so another program cannot add the same path in between.
    DbConnection::Transaction transaction(m_db);
    const bool inTransaction = transaction.isActive();
    const QVariant key = writeFileRow(change, true);
    if (key.isValid() && (!inTransaction || transaction.commit()))
        m_newItems.Add(key.toInt());
}

void ChangeRecorder::recordChanged(const cChangedFile& change) {
    DbConnection::Transaction transaction(m_db);
    writeFileRow(change, false);
    transaction.commit();
}

void ChangeRecorder::recordRenamed(const cChangedFile& change) {
    // The former path is exact: the comparison keeps each file's own folder.
    m_db.exec(QStringLiteral(
                  "update files set [Deleted]=0, [Changed]=0, [Renamed]=1, [New]=0, [OldName]=[Filename], "
                  "[Filename]=?, [Path]=? where [folderkey]=? and [path]=?"),
              {change.Name, change.path + change.Name, change.FolderKey, change.OldPath + change.OldName});
}

void ChangeRecorder::recordVanished(const cChangedFile& change) {
    m_db.exec(QStringLiteral("update files set [Deleted]=1, [Changed]=0, [Renamed]=0, [New]=0 "
                             "where [folderkey]=? and [path]=?"),
              {change.FolderKey, change.CompleteName});
    const QVariant key = rowKey(change);
    if (key.isValid())
        m_newItems.Remove(key.toInt());
}

QString ChangeRecorder::GetShortcutField(const QString& path, const QString& field) {
    const QString title = StripExtension(GetFileName(path));
    QString result;
    if (GetExtension(path).toUpper() == QLatin1String("URL")) {
        if (field == QLatin1String("TITLE"))
            result = title;
        else if (field == QLatin1String("CARGO"))
            result = ReadIniValue(path, QStringLiteral("DEFAULT"), QStringLiteral("BASEURL"));
    }
    if (result.trimmed().isEmpty() && field == QLatin1String("TITLE"))
        result = title;
    return result;
}

} // namespace brv
