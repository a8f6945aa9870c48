/*
 * Turns a delivered document's ContentIndexCommit into guarded updates and deletes, and stores the
 * commit as compact JSON beside its document. AddFile gathers the file rows, toJson and fromJson
 * carry the commit across, ApplyContentIndexCommit runs the file statements and then the folder
 * statements, and CommitContentIndex wraps that in one transaction. Each file statement ends in
 * kUnchanged, so it touches a row only while its flags, Version and Path still match the
 * description. A row changed since then keeps its flags.
 */
#include "ContentIndexCommit.h"

#include "DbConnection.h"
#include "InviteFlags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace brv {

namespace {

// The row is still in the state described. BIT columns may be Null, which reads as not set.
const QString kUnchanged = QStringLiteral(
    " where [key]=? and (ifnull([new],0)<>0)=? and (ifnull([changed],0)<>0)=? and (ifnull([renamed],0)<>0)=?"
    " and (ifnull([deleted],0)<>0)=? and (ifnull([wizardchange],0)<>0)=? and [version] is ? and [path] is ?");

// One statement prepared once and run for many rows.
class Statement {
public:
    // A failed prepare makes every run return false, and error() then reports the prepare's error.
    Statement(DbConnection& db, const QString& sql) : m_query(db.database()) {
        m_prepared = m_query.prepare(sql);
    }
    bool run(const QVariantList& values) {
        if (!m_prepared)
            return false;
        // Values bind by position, so they must follow the order of the ? marks in the SQL.
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        return m_query.exec();
    }
    // Runs a query: whether it gave a row.
    bool found(const QVariantList& values) {
        const bool row = run(values) && m_query.next();
        // Releases the result set so the same prepared query can be bound and run again for the
        // next row.
        m_query.finish();
        return row;
    }
    QString error() const { return m_query.lastError().text(); }

private:
    QSqlQuery m_query;
    bool m_prepared = false;
};

// Follows kUnchanged's placeholder order. Flags go in as 0 or 1 to equal the (…<>0) tests, and `is
// ?` lets a Null Version or Path match Null.
QVariantList unchangedValues(const DescribedFile& file) {
    const FileFlags& f = file.Flags;
    return {file.Key,       int(f.New),          int(f.Changed), int(f.Renamed),
            int(f.Deleted), int(f.WizardChange), file.Version,   file.Path};
}

} // namespace

void ContentIndexCommit::AddFile(qint32 key, const FileFlags& flags, const QVariant& version,
                                 const QVariant& path) {
    // A row flagged only WizardChange is kept only when this commit clears that flag; otherwise it
    // has nothing to settle and is dropped.
    const bool pending = flags.New || flags.Changed || flags.Renamed || flags.Deleted;
    if (pending || (ClearWizardChange && flags.WizardChange))
        Files.push_back({key, flags, version, path});
}

bool ApplyContentIndexCommit(DbConnection& db, const ContentIndexCommit& commit, QString& error) {
    Statement purgeFile(db, QStringLiteral("delete from files") + kUnchanged);
    Statement clearFile(
        db, QStringLiteral("update files set [new]=0, [changed]=0, [renamed]=0") +
                (commit.ClearWizardChange ? QStringLiteral(", [wizardchange]=0") : QString()) + kUnchanged);
    // A file renamed while the document that carried it new or changed was on its way: the service has it at
    // that version now, and only the rename waits.
    Statement clearCarried(db, QStringLiteral("update files set [new]=0, [changed]=0 where [key]=? and "
                                              "[version] is ? and [path] is not ? and ifnull([renamed],0)<>0 "
                                              "and ifnull([deleted],0)=0"));
    for (const DescribedFile& file : commit.Files) {
        Statement& statement = file.Flags.Deleted ? purgeFile : clearFile;
        // A statement that matches no row still succeeds, so a row changed since the document was
        // built is simply left as it is.
        if (!statement.run(unchangedValues(file))) {
            error = statement.error();
            return false;
        }
        // Example: a row described New at Version 3 with path a, then renamed to b. kUnchanged
        // fails on Path, but clearCarried matches Version 3, a path other than a and the Renamed
        // flag. It clears New and Changed and leaves Renamed set.
        const bool carried = !file.Flags.Deleted && (file.Flags.New || file.Flags.Changed);
        if (carried && !clearCarried.run({file.Key, file.Version, file.Path})) {
            error = clearCarried.error();
            return false;
        }
    }

    Statement clearNew(db, QStringLiteral("update folders set [new]=0 where [key]=? and ifnull([new],0)<>0"));
    Statement clearChanged(
        db, QStringLiteral("update channels set [changed]=0 where [folderkey]=? and ifnull([changed],0)<>0"));
    Statement purgeFolder(db, QStringLiteral("delete from folders where [key]=? and ifnull([deleted],0)<>0"));
    for (const DescribedFolder& folder : commit.Folders) {
        for (auto [wanted, statement] :
             {std::pair{folder.ClearNew, &clearNew}, std::pair{folder.ClearChannelChanged, &clearChanged}}) {
            if (wanted && !statement->run({folder.Key})) {
                error = statement->error();
                return false;
            }
        }
        // ClearInviteFlags reports through the connection, so its error comes from db.lastError
        // rather than from a Statement.
        if (!folder.DeliveredInvites.isNull() &&
            !ClearInviteFlags(db, folder.Key, folder.DeliveredInvites.toString())) {
            error = db.lastError();
            return false;
        }
        // Only a row still flagged Deleted is removed, after this folder's flags and invitations
        // have been handled.
        if (folder.Purge && !purgeFolder.run({folder.Key})) {
            error = purgeFolder.error();
            return false;
        }
    }
    return true;
}

bool StillDescribes(DbConnection& db, const ContentIndexCommit& commit) {
    Statement unchanged(db, QStringLiteral("select 1 from files") + kUnchanged);
    // Stops at the first row not found, and a failed query counts as not found. A commit without
    // files gives true.
    return std::ranges::all_of(
        commit.Files, [&](const DescribedFile& file) { return unchanged.found(unchangedValues(file)); });
}

bool CommitContentIndex(DbConnection& db, const ContentIndexCommit& commit, QString& error) {
    // An empty commit opens no transaction at all.
    if (commit.isEmpty())
        return true;
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive()) {
        error = db.lastError();
        return false;
    }
    // Returning here skips commit, so none of the statements already applied is committed.
    if (!ApplyContentIndexCommit(db, commit, error))
        return false;
    if (!transaction.commit()) {
        error = db.lastError();
        return false;
    }
    return true;
}

namespace {

// Version and Path keep their kind: a whole number stays one, Null stays Null.
QJsonValue jsonOf(const QVariant& value) {
    // Null becomes JSON null, so variantOf turns it back into a Null QVariant.
    return value.isNull() ? QJsonValue() : QJsonValue::fromVariant(value);
}

QVariant variantOf(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isDouble()) {
        const double number = value.toDouble();
        // JSON holds every number as a double, so a whole value returns as qint64: 3.0 comes back
        // as 3, while 2.5 stays a double.
        if (number == double(qint64(number)))
            return qint64(number);
        return number;
    }
    return value.toString();
}

const QString kFiles = QStringLiteral("files");
const QString kFolders = QStringLiteral("folders");
const QString kClearWizardChange = QStringLiteral("clearWizardChange");

} // namespace

// Files become eight-element arrays and folders five-element ones. fromJson reads the same
// positions, so the two must change together.
QByteArray ContentIndexCommit::toJson() const {
    QJsonArray files;
    for (const DescribedFile& file : Files) {
        const FileFlags& f = file.Flags;
        files.append(QJsonArray{file.Key, f.New, f.Changed, f.Renamed, f.Deleted, f.WizardChange,
                                jsonOf(file.Version), jsonOf(file.Path)});
    }
    QJsonArray folders;
    for (const DescribedFolder& folder : Folders)
        folders.append(QJsonArray{folder.Key, folder.ClearNew, folder.ClearChannelChanged, folder.Purge,
                                  jsonOf(folder.DeliveredInvites)});
    return QJsonDocument(
               QJsonObject{{kClearWizardChange, ClearWizardChange}, {kFiles, files}, {kFolders, folders}})
        .toJson(QJsonDocument::Compact);
}

std::optional<ContentIndexCommit> ContentIndexCommit::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ContentIndexCommit commit;
    // A missing key reads as false, and a missing files or folders array reads as empty.
    commit.ClearWizardChange = object.value(kClearWizardChange).toBool();
    for (const QJsonValue& value : object.value(kFiles).toArray()) {
        const QJsonArray f = value.toArray();
        // A wrong length rejects the whole commit rather than returning part of it.
        if (f.size() != 8)
            return std::nullopt;
        // The flags follow FileFlags' member order: New, Changed, Renamed, Deleted, WizardChange.
        commit.Files.push_back({f[0].toInt(),
                                {f[1].toBool(), f[2].toBool(), f[3].toBool(), f[4].toBool(), f[5].toBool()},
                                variantOf(f[6]),
                                variantOf(f[7])});
    }
    for (const QJsonValue& value : object.value(kFolders).toArray()) {
        const QJsonArray f = value.toArray();
        if (f.size() != 5)
            return std::nullopt;
        commit.Folders.push_back(
            {f[0].toInt(), f[1].toBool(), f[2].toBool(), f[3].toBool(), variantOf(f[4])});
    }
    return commit;
}

} // namespace brv
