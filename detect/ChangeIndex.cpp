#include "ChangeIndex.h"

#include "Standard_Functions.h"
#include "index/cIndexPictures.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"

#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <vector>

namespace brv {

namespace {

// A folder whose channel document waits in the outbox is left out until the document is delivered: the
// service hears of a channel before any of its later changes.
const QString kPendingCount =
    QStringLiteral(
        "select count([key]) as chgcount from files where ([new]<>0 or [deleted]<>0 or [renamed]<>0 "
        "or [changed]<>0) and ifnull([wizardchange],0)=0 and ") +
    Outbox::NotWaitingCondition(QStringLiteral("[folderkey]"));

const QString kRowQuery = QStringLiteral(
    "SELECT f.*, fld.Folder AS FolderName, fld.new as FolderNew, fld.deleted as FolderDeleted, u.Username, "
    "c.Turbo as ChannelTurbo, c.Title AS ChannelTitle, c.Description AS ChannelDescription, "
    "c.InvitationList AS ChannelInviteList, c.InvitationSubject AS ChannelInviteSubject, "
    "c.invitationMessage AS ChannelInviteMessage, c.changed as ChannelChanged "
    "FROM ((Files AS f LEFT JOIN Folders AS fld ON f.FolderKey = fld.[Key]) "
    "LEFT JOIN Users AS u ON f.UserKey = u.[Key]) LEFT JOIN Channels AS c ON fld.[Key] = c.FolderKey");
// Rows the wizard is editing are left to the wizard; an unset BIT may be Null.
const QString kPendingRows =
    QStringLiteral(" where (f.[new]<>0 or f.[deleted]<>0 or f.[renamed]<>0 or f.[changed]<>0) and "
                   "ifnull([wizardchange],0)=0 and ") +
    Outbox::NotWaitingCondition(QStringLiteral("f.[folderkey]")) +
    QStringLiteral(" order by f.folderkey, f.filename");
const QString kFolderRows = QStringLiteral(" where fld.[key]=? order by f.folderkey, f.filename");

bool wantsPicture(const FileFlags& flags) {
    return flags.New || flags.Changed || flags.Renamed;
}

void writeFile(cIndexDocument& document, cIndexPictures& pictures, const FileRow& row,
               const QString& channelFolder) {
    using enum FileAttribute;
    const QString path = NullToString(row.Path);
    // New and Changed come before Deleted: a row on the disk flagged New and Deleted is sent as created.
    const FileElement file{row, FileAction(row.Flags, FileExists(path), DeletedRank::AfterNewAndChanged),
                           channelFolder};
    QXmlStreamWriter& xml = document.Writer();
    xml.writeStartElement(QStringLiteral("FILE"));
    WriteFileAttributes(xml, file, {Action, Name, Extension, ExtKey, Path, Token});
    if (row.Flags.New || row.Flags.Changed)
        WriteFileAttributes(xml, file, {Caption, Link, Title, Date, Size, Version});
    pictures.WritePicture(document, path, wantsPicture(row.Flags));
    xml.writeEndElement();
}

// The joined folder, user and channel columns of a row.
class FolderColumns {
public:
    explicit FolderColumns(const QSqlRecord& record)
        : m_key(record.indexOf(QStringLiteral("FolderKey"))),
          m_name(record.indexOf(QStringLiteral("FolderName"))),
          m_new(record.indexOf(QStringLiteral("FolderNew"))),
          m_deleted(record.indexOf(QStringLiteral("FolderDeleted"))),
          m_username(record.indexOf(QStringLiteral("Username"))),
          m_turbo(record.indexOf(QStringLiteral("ChannelTurbo"))),
          m_title(record.indexOf(QStringLiteral("ChannelTitle"))),
          m_description(record.indexOf(QStringLiteral("ChannelDescription"))),
          m_inviteList(record.indexOf(QStringLiteral("ChannelInviteList"))),
          m_inviteSubject(record.indexOf(QStringLiteral("ChannelInviteSubject"))),
          m_inviteMessage(record.indexOf(QStringLiteral("ChannelInviteMessage"))) {}

    bool HasFolder(const QSqlQuery& row) const { return !row.value(m_name).isNull(); }
    qint32 Key(const QSqlQuery& row) const { return row.value(m_key).toInt(); }
    bool New(const QSqlQuery& row) const { return IsFlagSet(row.value(m_new)); }
    bool Deleted(const QSqlQuery& row) const { return IsFlagSet(row.value(m_deleted)); }
    // The FOLDER's attributes; its user key is the file row's.
    FolderAttributes Attributes(const QSqlQuery& row, const FileRow& file) const {
        return {row.value(m_key),           row.value(m_name),
                row.value(m_username),      file.UserKey,
                row.value(m_inviteList),    row.value(m_inviteSubject),
                row.value(m_inviteMessage), row.value(m_title),
                row.value(m_description),   row.value(m_turbo)};
    }

private:
    int m_key, m_name, m_new, m_deleted, m_username, m_turbo, m_title, m_description, m_inviteList,
        m_inviteSubject, m_inviteMessage;
};

// A row of the document with its folder's columns.
struct ChangeRow {
    FileRow File;
    qint32 FolderKey = 0;
    bool FolderNew = false;
    bool FolderDeleted = false;
    FolderAttributes Folder;
};

// The rows in the query's order; a row whose folder row is gone is not sent and keeps its flags.
std::vector<ChangeRow> readRows(QSqlQuery& rows) {
    const FileRowReader reader(rows.record());
    const FolderColumns folders(rows.record());
    std::vector<ChangeRow> read;
    while (rows.next()) {
        if (!folders.HasFolder(rows))
            continue;
        ChangeRow row{reader.Read(rows), folders.Key(rows), folders.New(rows), folders.Deleted(rows), {}};
        row.Folder = folders.Attributes(rows, row.File);
        read.push_back(std::move(row));
    }
    return read;
}

// The folders whose pictures are not all made yet, each asked for whole so that all of them are started;
// wanted gets every picture asked for.
QSet<qint32> foldersAwaitingPictures(const std::vector<ChangeRow>& rows, cIndexPictures& pictures,
                                     QStringList& wanted) {
    QMap<qint32, QStringList> byFolder;
    for (const ChangeRow& row : rows) {
        if (wantsPicture(row.File.Flags))
            byFolder[row.FolderKey] << NullToString(row.File.Path);
    }
    QSet<qint32> awaiting;
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        wanted << folder.value();
        if (!pictures.Ready(folder.value()))
            awaiting.insert(folder.key());
    }
    return awaiting;
}

} // namespace

IndexBuild BuildChangeIndex(const IndexBuildSettings& settings, ChangeIndexMode mode, qint32 folderKey) {
    DbConnection& db = settings.Conn;
    if (mode == ChangeIndexMode::PendingChanges) {
        QSqlQuery count = OpenRows(db, kPendingCount, {});
        if (!count.isActive())
            return IndexBuild::Failure(count.lastError().text());
        if (!count.next() || count.value(0).toLongLong() < 1)
            return {};
    }
    cIndexPictures pictures(settings.IconPath, settings.ThumbSize, settings.Thumbnails);
    if (!pictures.isValid())
        return IndexBuild::Failure(
            QStringLiteral("No icon work folder can be made in %1.").arg(settings.IconPath));
    QSqlQuery query = mode == ChangeIndexMode::PendingChanges
                          ? OpenRows(db, kRowQuery + kPendingRows, {})
                          : OpenRows(db, kRowQuery + kFolderRows, {folderKey});
    if (!query.isActive())
        return IndexBuild::Failure(query.lastError().text());
    const std::vector<ChangeRow> rows = readRows(query);
    query.finish();
    QStringList wanted;
    const QSet<qint32> awaiting = foldersAwaitingPictures(rows, pictures, wanted);
    // The pending rows name every picture still wanted: the others were sent.
    if (settings.Thumbnails && mode == ChangeIndexMode::PendingChanges)
        settings.Thumbnails->Keep(wanted);

    IndexBuild build;
    build.AwaitingPictures = awaiting.values();
    std::sort(build.AwaitingPictures.begin(), build.AwaitingPictures.end());
    cIndexDocument document(kSourceDetector);
    QXmlStreamWriter& xml = document.Writer();
    ContentIndexCommit commit;
    // The type icons go into the last FOLDER made, so it stays open until the end.
    bool folderOpen = false;
    qint32 current = 0;
    QString channelFolder;
    for (const ChangeRow& row : rows) {
        if (awaiting.contains(row.FolderKey))
            continue;
        if (!folderOpen || current != row.FolderKey) {
            if (folderOpen)
                xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("FOLDER"));
            folderOpen = true;
            current = row.FolderKey;
            WriteFolderAttributes(xml, QStringLiteral("NONE"), row.Folder, InviteMessageForm::AsStored);
            channelFolder = NullToString(row.Folder.Path).trimmed().toUpper();
            commit.Folders.push_back({row.FolderKey, false, false, row.FolderDeleted, QVariant()});
        }
        writeFile(document, pictures, row.File, channelFolder);
        commit.AddFile(row.File.Key, row.File.Flags, row.File.Version, row.File.Path);
        if (!row.File.Flags.Deleted && row.FolderNew)
            commit.Folders.back().ClearNew = true;
    }
    if (!folderOpen)
        return build;

    QString error;
    if (!AddIconElements(document, pictures.Folder(), error))
        return IndexBuild::Failure(error);
    IndexBuild finished = FinishBuild(document, std::move(commit), settings);
    finished.AwaitingPictures = build.AwaitingPictures;
    return finished;
}

} // namespace brv
