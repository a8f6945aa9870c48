/*
 * Writes back what a scan has reported for files and folders, all in one transaction. AddFile
 * keeps only files that have a pending flag, or WizardChange when that flag is being cleared.
 * CommitContentIndex then deletes each kept file marked deleted and clears the flags of the
 * others. It does so only while the row still holds exactly the flags, version and path that were
 * recorded, so a row changed since then is left alone. The folder steps follow. Any failure
 * returns early, and the transaction's destructor rolls everything back.
 */
#include "ContentIndexCommit.h"

#include "DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace brv {

namespace {

// The row is still in the state described. BIT columns may be Null, which reads as not set.
const QString kUnchanged = QStringLiteral(
    " where [key]=? and (ifnull([new],0)<>0)=? and (ifnull([changed],0)<>0)=? and (ifnull([renamed],0)<>0)=?"
    " and (ifnull([deleted],0)<>0)=? and (ifnull([wizardchange],0)<>0)=? and [version] is ? and [path] is ?");

// One statement prepared once and run for many rows.
class Statement {
public:
    Statement(DbConnection& db, const QString& sql) : m_query(db.database()) {
        // A failed prepare is remembered, so run reports false without executing, and error()
        // gives the prepare's text.
        m_prepared = m_query.prepare(sql);
    }
    bool run(const QVariantList& values) {
        if (!m_prepared)
            return false;
        // Values bind by position from 0, matching the "?" placeholders in order.
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        return m_query.exec();
    }
    QString error() const { return m_query.lastError().text(); }

private:
    QSqlQuery m_query;
    bool m_prepared = false;
};

// The order must match kUnchanged's placeholders: key, the five flags as 0 or 1, version, path.
// Its "is" comparisons let a Null version or path match a Null value.
QVariantList unchangedValues(const DescribedFile& file) {
    const FileFlags& f = file.Flags;
    return {file.Key,       int(f.New),          int(f.Changed), int(f.Renamed),
            int(f.Deleted), int(f.WizardChange), file.Version,   file.Path};
}

} // namespace

void ContentIndexCommit::AddFile(qint32 key, const FileFlags& flags, const QVariant& version,
                                 const QVariant& path) {
    const bool pending = flags.New || flags.Changed || flags.Renamed || flags.Deleted;
    // With only WizardChange set, the file is kept only when ClearWizardChange is true. A file
    // with no flag set is never added.
    if (pending || (ClearWizardChange && flags.WizardChange))
        Files.push_back({key, flags, version, path});
}

bool CommitContentIndex(DbConnection& db, const ContentIndexCommit& commit, QString& error) {
    // With nothing recorded, no transaction is begun and the call succeeds.
    if (commit.isEmpty())
        return true;
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive()) {
        error = db.lastError();
        return false;
    }
    Statement purgeFile(db, QStringLiteral("delete from files") + kUnchanged);
    Statement clearFile(
        db, QStringLiteral("update files set [new]=0, [changed]=0, [renamed]=0") +
                (commit.ClearWizardChange ? QStringLiteral(", [wizardchange]=0") : QString()) + kUnchanged);
    for (const DescribedFile& file : commit.Files) {
        // Deleted wins: a file that is both deleted and changed is purged, not cleared.
        Statement& statement = file.Flags.Deleted ? purgeFile : clearFile;
        if (!statement.run(unchangedValues(file))) {
            error = statement.error();
            return false;
        }
    }

    Statement clearNew(db, QStringLiteral("update folders set [new]=0 where [key]=? and ifnull([new],0)<>0"));
    Statement clearChanged(
        db, QStringLiteral("update channels set [changed]=0 where [folderkey]=? and ifnull([changed],0)<>0"));
    Statement purgeFolder(db, QStringLiteral("delete from folders where [key]=? and ifnull([deleted],0)<>0"));
    for (const DescribedFolder& folder : commit.Folders) {
        // Each folder runs up to three statements in this order, each only where its flag asks for
        // it. A statement that matches no row still succeeds.
        for (auto [wanted, statement] :
             {std::pair{folder.ClearNew, &clearNew}, std::pair{folder.ClearChannelChanged, &clearChanged},
              std::pair{folder.Purge, &purgeFolder}}) {
            if (wanted && !statement->run({folder.Key})) {
                error = statement->error();
                return false;
            }
        }
    }
    if (!transaction.commit()) {
        error = db.lastError();
        return false;
    }
    return true;
}

} // namespace brv
