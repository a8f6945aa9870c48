/*
 * Builds the channel wizard's content index as XML and collects what delivering it should settle
 * into a ContentIndexCommit. It reads each folder row with its channel and user, writes one FOLDER
 * element per row, and writes a FILE element for every file row inside it. After the last folder
 * it adds the web items, the ICON elements and the TOKEN element. The commit is only collected
 * here and handed back with the text. The shared text helpers keep values in the same written form
 * for every builder, and WriteFolderFiles reads all rows and starts their pictures before any FILE
 * element is written.
 */
#include "BRV_ContentIndex.h"

#include "Standard_Functions.h"
#include "cIndexPictures.h"
#include "pictures/ThumbnailChild.h"
#include "store/DbConnection.h"
#include "store/InviteFlags.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlRecord>
#include <vector>

namespace brv {

namespace {

// Width in pixels passed to ShrinkTokenImage; a token image file wider than this is sent as a
// scaled copy.
constexpr int kTokenMaxWidth = 250;
// Compared against upper-cased file stems, so "stamp_" and "STAMP_" files both match.
const QString kIconPrefix = QStringLiteral("STAMP_");

// ReadFolderRow reads these columns by position (0 to 12), so a new column must go at the end or
// the positions there must move with it. The LEFT JOINs keep folders that have no channel or no
// user; their channel and user columns come back Null.
const QString kFolderQuery = QStringLiteral(
    "SELECT fld.Key AS FolderKey, fld.Folder AS FolderName, fld.New AS FolderNew, fld.Deleted AS "
    "FolderDeleted, "
    "u.Username, u.[key] as userkey, c.Turbo AS ChannelTurbo, c.Title AS ChannelTitle, "
    "c.Description AS ChannelDescription, c.InvitationList AS ChannelInviteList, "
    "c.InvitationSubject AS ChannelInviteSubject, c.InvitationMessage AS ChannelInviteMessage, "
    "c.Changed AS ChannelChanged FROM (Folders AS fld LEFT JOIN Channels AS c ON fld.Key = c.FolderKey) "
    "LEFT JOIN Users AS u ON fld.UserKey = u.Key");

// Highest Sequence first, then the oldest file first.
const QString kWizardFileQuery =
    QStringLiteral("SELECT * from files where folderkey=? order by sequence desc, moddatetime");

// Deleted outranks New, which outranks a changed channel: a folder flagged both New and Deleted
// gets "DELETE". In FileDetails mode the flags are not looked at at all.
QString wizardFolderAction(const FolderRow& folder, WizardIndexMode mode) {
    if (mode == WizardIndexMode::FileDetails)
        return QStringLiteral("NONE");
    if (folder.Deleted)
        return QStringLiteral("DELETE");
    if (folder.New)
        return QStringLiteral("CREATE");
    if (IsFlagSet(folder.ChannelChanged))
        return QStringLiteral("MODIFY");
    return QStringLiteral("NONE");
}

// A new or renamed file is sent with its picture.
bool wantsPicture(const FileFlags& flags) {
    return flags.New || flags.Renamed;
}

// A file missing from disk gets "DELETE" whatever its flags, and a Deleted flag wins over New and
// Changed. The six identifying attributes are always written; the descriptive ones only follow for
// New or Changed rows. For example, a row that is only Renamed gets six attributes plus its
// picture.
void writeWizardFile(cIndexDocument& document, cIndexPictures& pictures, const FileRow& row,
                     const QString& channelFolder) {
    using enum FileAttribute;
    const QString path = NullToString(row.Path);
    const FileElement file{row, FileAction(row.Flags, FileExists(path), DeletedRank::First), channelFolder};
    QXmlStreamWriter& xml = document.Writer();
    xml.writeStartElement(QStringLiteral("FILE"));
    WriteFileAttributes(xml, file, {Action, Name, Path, ExtKey, Token, Sequence});
    // Must come before WritePicture, because the writer accepts attributes only while no child
    // content has been written.
    if (row.Flags.New || row.Flags.Changed)
        WriteFileAttributes(xml, file, {Caption, Link, Title, Date, Extension, Size, Version});
    // Written before the element is closed, so the picture becomes child content of this FILE.
    pictures.WritePicture(document, path, wantsPicture(row.Flags));
    xml.writeEndElement();
}

// One empty element per item, in list order; nothing is written for an empty list.
void writeWebItems(QXmlStreamWriter& xml, const QList<cVirtualItem>& items) {
    for (const cVirtualItem& item : items) {
        xml.writeEmptyElement(QStringLiteral("WEBITEM"));
        xml.writeAttribute(QStringLiteral("KEY"), QString::number(item.Key));
        xml.writeAttribute(QStringLiteral("TITLE"), item.Title);
        xml.writeAttribute(QStringLiteral("DESCRIPTION"), CrLfToBr(item.Description));
        xml.writeAttribute(QStringLiteral("LINK"), item.Link);
        xml.writeAttribute(QStringLiteral("SEQUENCE"), QString::number(item.Sequence));
        xml.writeAttribute(QStringLiteral("TYPE"), QString::number(item.LinkType));
        xml.writeAttribute(QStringLiteral("TOKEN"), YesNo(item.IsToken));
    }
}

// All of a file's bytes; false when it cannot be read.
bool readAll(const QString& path, QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // Reads to the end of the file; an empty file gives empty bytes and still returns true.
    bytes = file.readAll();
    return true;
}

// Gives -1 when the query has no column of that name. valueAt turns that into a Null value, so a
// missing column reads as Null, 0 or false instead of failing.
int columnOf(const QSqlRecord& record, const char* name) {
    return record.indexOf(QLatin1String(name));
}

QVariant valueAt(const QSqlQuery& query, int column) {
    return column < 0 ? QVariant() : query.value(column);
}

} // namespace

// A value fromDbTime cannot read is returned as its own text rather than dropped. Hours use the
// 24-hour clock, so 3 pm is written as "15".
QString IndexDateText(const QVariant& value) {
    if (value.isNull())
        return {};
    const QDateTime time = DbConnection::fromDbTime(value);
    if (!time.isValid())
        return value.toString();
    return time.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

// Null counts as not set, so a Null column gives "False".
QString IndexBooleanText(const QVariant& value) {
    return IsFlagSet(value) ? QStringLiteral("True") : QStringLiteral("False");
}

// A value that is not a whole number keeps its text: "abc" is written as "abc", while "42" becomes
// "42".
QString IndexNumberText(const QVariant& value) {
    if (value.isNull())
        return {};
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok ? QString::number(number) : value.toString();
}

// Beyond Null this relies on QVariant::toBool, so 0 is false and any other number is true.
bool IsFlagSet(const QVariant& value) {
    return !value.isNull() && value.toBool();
}

// Works on a copy, so the caller's text is unchanged.
QString CrLfToBr(const QString& text) {
    QString result = text;
    return result.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
}

QString YesNo(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Trailing slashes are dropped but one character is kept, so the root folder "/" survives.
// Examples: folder "/MEDIA/" gives base "/MEDIA" and prefix "/MEDIA/", so "/MEDIA/LIVE" becomes
// mid(6), which is "/LIVE". Folder "/" gives prefix "/", so "/X" becomes mid(0), which is "/X".
QString RelativeToFolder(const QString& folder, const QString& path) {
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (path == base)
        return {};
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The separator after the folder stays as the first character of the result.
    return path.startsWith(prefix) ? path.mid(prefix.size() - 1) : path;
}

// Only the path is upper-cased here, so the match in RelativeToFolder holds only when the caller
// passes the channel folder already upper-cased.
QString FilePathText(const QString& channelFolder, const QVariant& filePath) {
    return RelativeToFolder(channelFolder, GetParentPath(NullToString(filePath)).toUpper());
}

// Looks each column up by name once per query, so that Read does no name lookups per row. Names
// that the query does not select are stored as -1.
FileRowReader::FileRowReader(const QSqlRecord& record)
    : m_key(columnOf(record, "key")), m_userKey(columnOf(record, "UserKey")),
      m_filename(columnOf(record, "Filename")), m_path(columnOf(record, "Path")),
      m_title(columnOf(record, "Title")), m_description(columnOf(record, "Description")),
      m_cargo(columnOf(record, "Cargo")), m_modDateTime(columnOf(record, "ModDateTime")),
      m_size(columnOf(record, "Size")), m_version(columnOf(record, "Version")),
      m_sequence(columnOf(record, "Sequence")), m_tokenMedia(columnOf(record, "TokenMedia")),
      m_new(columnOf(record, "New")), m_changed(columnOf(record, "Changed")),
      m_renamed(columnOf(record, "Renamed")), m_deleted(columnOf(record, "Deleted")),
      m_wizardChange(columnOf(record, "WizardChange")) {}

// A Null or absent key becomes 0 through toInt. Each flag is true only when its column is present
// and set.
FileRow FileRowReader::Read(const QSqlQuery& query) const {
    FileRow row;
    row.Key = valueAt(query, m_key).toInt();
    row.UserKey = valueAt(query, m_userKey);
    row.Filename = valueAt(query, m_filename);
    row.Path = valueAt(query, m_path);
    row.Title = valueAt(query, m_title);
    row.Description = valueAt(query, m_description);
    row.Cargo = valueAt(query, m_cargo);
    row.ModDateTime = valueAt(query, m_modDateTime);
    row.Size = valueAt(query, m_size);
    row.Version = valueAt(query, m_version);
    row.Sequence = valueAt(query, m_sequence);
    row.TokenMedia = valueAt(query, m_tokenMedia);
    row.Flags.New = IsFlagSet(valueAt(query, m_new));
    row.Flags.Changed = IsFlagSet(valueAt(query, m_changed));
    row.Flags.Renamed = IsFlagSet(valueAt(query, m_renamed));
    row.Flags.Deleted = IsFlagSet(valueAt(query, m_deleted));
    row.Flags.WizardChange = IsFlagSet(valueAt(query, m_wizardChange));
    return row;
}

// When the file does not exist, the action is always "DELETE". With AfterNewAndChanged, a row that
// is both New and Deleted gives "CREATE"; with First it gives "DELETE". Renamed is checked last,
// so a New and Renamed row is "CREATE".
QString FileAction(const FileFlags& flags, bool exists, DeletedRank deleted) {
    if (!exists || (deleted == DeletedRank::First && flags.Deleted))
        return QStringLiteral("DELETE");
    if (flags.New)
        return QStringLiteral("CREATE");
    if (flags.Changed)
        return QStringLiteral("MODIFY");
    if (flags.Deleted)
        return QStringLiteral("DELETE");
    if (flags.Renamed)
        return QStringLiteral("RENAME");
    return QStringLiteral("NONE");
}

// Attributes are appended to the start element currently open, in the order the list gives, so
// this must run before that element gets any child content.
void WriteFileAttributes(QXmlStreamWriter& xml, const FileElement& file,
                         std::initializer_list<FileAttribute> attributes) {
    const FileRow& row = file.Row;
    for (const FileAttribute attribute : attributes) {
        switch (attribute) {
        case FileAttribute::Action:
            xml.writeAttribute(QStringLiteral("ACTION"), file.Action);
            break;
        case FileAttribute::Name:
            xml.writeAttribute(QStringLiteral("NAME"), NullToString(row.Filename));
            break;
        case FileAttribute::Path:
            xml.writeAttribute(QStringLiteral("PATH"), FilePathText(file.ChannelFolder, row.Path));
            break;
        case FileAttribute::ExtKey:
            xml.writeAttribute(QStringLiteral("EXTKEY"), QString::number(row.Key));
            break;
        case FileAttribute::Token:
            xml.writeAttribute(QStringLiteral("TOKEN"), YesNo(IsFlagSet(row.TokenMedia)));
            break;
        case FileAttribute::Sequence:
            // A Null sequence is written as "0"; any other value is written as its text with the
            // surrounding spaces removed.
            xml.writeAttribute(QStringLiteral("SEQUENCE"), row.Sequence.isNull()
                                                               ? QStringLiteral("0")
                                                               : NullToString(row.Sequence).trimmed());
            break;
        case FileAttribute::Caption:
            xml.writeAttribute(QStringLiteral("CAPTION"), CrLfToBr(NullToString(row.Description)));
            break;
        case FileAttribute::Link:
            if (!row.Cargo.isNull())
                xml.writeAttribute(QStringLiteral("LINK"), NullToString(row.Cargo));
            break;
        case FileAttribute::Title:
            xml.writeAttribute(QStringLiteral("TITLE"), NullToString(row.Title));
            break;
        case FileAttribute::Date:
            xml.writeAttribute(QStringLiteral("DATE"), IndexDateText(row.ModDateTime));
            break;
        case FileAttribute::Extension:
            xml.writeAttribute(QStringLiteral("EXTENSION"),
                               GetExtension(NullToString(row.Filename)).toUpper());
            break;
        case FileAttribute::Size:
            xml.writeAttribute(QStringLiteral("SIZE"), IndexNumberText(row.Size));
            break;
        case FileAttribute::Version:
            xml.writeAttribute(QStringLiteral("VERSION"),
                               row.Version.isNull() ? QStringLiteral("1") : IndexNumberText(row.Version));
            break;
        }
    }
}

// The action is passed in by the caller, not derived here. Description always has CR LF turned
// into "<br/>"; only the invite message depends on inviteMessage.
void WriteFolderAttributes(QXmlStreamWriter& xml, const QString& action, const FolderAttributes& folder,
                           InviteMessageForm inviteMessage) {
    const QString message = NullToString(folder.InviteMessage);
    xml.writeAttribute(QStringLiteral("ACTION"), action);
    xml.writeAttribute(QStringLiteral("KEY"), IndexNumberText(folder.Key));
    xml.writeAttribute(QStringLiteral("PATH"), NullToString(folder.Path));
    xml.writeAttribute(QStringLiteral("USERNAME"), NullToString(folder.Username));
    xml.writeAttribute(QStringLiteral("USERKEY"), IndexNumberText(folder.UserKey));
    xml.writeAttribute(QStringLiteral("INVITELIST"), NullToString(folder.InviteList));
    xml.writeAttribute(QStringLiteral("INVITESUBJECT"), NullToString(folder.InviteSubject));
    xml.writeAttribute(QStringLiteral("INVITEMESSAGE"),
                       inviteMessage == InviteMessageForm::LineBreaksAsBr ? CrLfToBr(message) : message);
    xml.writeAttribute(QStringLiteral("TITLE"), NullToString(folder.Title));
    xml.writeAttribute(QStringLiteral("DESCRIPTION"), CrLfToBr(NullToString(folder.Description)));
    if (!folder.Turbo.isNull())
        xml.writeAttribute(QStringLiteral("TURBO"), IndexBooleanText(folder.Turbo));
}

// Forward-only because every caller reads the rows once. When prepare fails, exec is never run and
// the query stays inactive with the prepare error, so callers check isActive. Values bind to the
// "?" markers in list order.
QSqlQuery OpenRows(DbConnection& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db.database());
    query.setForwardOnly(true);
    if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        query.exec();
    }
    return query;
}

bool WriteFolderFiles(DbConnection& db, const QString& fileQuery, const FolderRow& folder,
                      ContentIndexCommit& commit, cIndexPictures& pictures, const PictureChoice& wantsPicture,
                      const FileWriter& write, QString& error) {
    // The folder key is bound to the statement's single "?".
    QSqlQuery files = OpenRows(db, fileQuery, {folder.Attributes.Key});
    if (!files.isActive()) {
        error = files.lastError().text();
        return false;
    }
    // Trimmed and upper-cased to match the upper-cased parent paths that FilePathText compares
    // against.
    const QString channelFolder = NullToString(folder.Attributes.Path).trimmed().toUpper();
    const FileRowReader reader(files.record());
    // All rows are read first, so that the thumbnails are made on every core while the elements are written
    // in the query's order.
    std::vector<FileRow> rows;
    QStringList wanted;
    while (files.next()) {
        rows.push_back(reader.Read(files));
        if (wantsPicture(rows.back()))
            wanted << NullToString(rows.back().Path);
    }
    // Started only after every row is read and before any write, so all the wanted pictures are in
    // progress while the elements are written one by one.
    pictures.MakeAhead(wanted);
    for (const FileRow& row : rows) {
        write(row, channelFolder);
        // Each row is noted for the commit right after its element is written, so the commit lists
        // files in document order.
        commit.AddFile(row.Key, row.Flags, row.Version, row.Path);
    }
    return true;
}

// With no key every folder is read; with a key the WHERE clause is appended to the shared query.
QSqlQuery OpenFolderRows(DbConnection& db, std::optional<qint32> folderKey) {
    if (!folderKey)
        return OpenRows(db, kFolderQuery, {});
    return OpenRows(db, kFolderQuery + QStringLiteral(" where fld.[key]=?"), {*folderKey});
}

// Reads columns by position, so this must stay in step with the column order of kFolderQuery.
FolderRow ReadFolderRow(const QSqlQuery& query) {
    FolderRow row;
    FolderAttributes& a = row.Attributes;
    a.Key = query.value(0);
    a.Path = query.value(1);
    row.New = IsFlagSet(query.value(2));
    row.Deleted = IsFlagSet(query.value(3));
    a.Username = query.value(4);
    a.UserKey = query.value(5);
    a.Turbo = query.value(6);
    a.Title = query.value(7);
    a.Description = query.value(8);
    a.InviteList = query.value(9);
    a.InviteSubject = query.value(10);
    a.InviteMessage = query.value(11);
    row.ChannelChanged = query.value(12);
    return row;
}

// The scaled copy is named after the source file inside miscPath. Any outcome other than Made
// returns the original path, which AddTokenElement then sends unchanged.
QString ShrinkTokenImage(const QString& path, int maxWidth, const QString& miscPath) {
    const QString target = miscPath + QStringLiteral("/token_compress_") + GetFileName(path);
    return ThumbnailChild().Shrink(path, maxWidth, target) == ThumbnailChild::Outcome::Made ? target : path;
}

// Hidden files are listed too, sorted by name; subfolders are left out by QDir::Files.
bool AddIconElements(cIndexDocument& document, const QString& iconFolder, QString& error) {
    const QDir folder(iconFolder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // Icon files are named "stamp_" + kind + "_" + extension + ".png"; no other file becomes an ICON.
        const QString stem = name.left(name.indexOf(QLatin1Char('.'))).trimmed().toUpper();
        if (!stem.startsWith(kIconPrefix))
            continue;
        const QString rest = stem.mid(kIconPrefix.size());
        const qsizetype separator = rest.indexOf(QLatin1Char('_'));
        bool isNumber = false;
        // With no "_", left(-1) takes all of rest and may parse as a number, so the separator test
        // is also needed to skip such names.
        const qint32 kind = rest.left(separator).toInt(&isNumber);
        if (separator < 0 || !isNumber)
            continue;
        // The extension is everything after the kind, "_" included.
        const QString type = rest.mid(separator + 1);

        const QString path = folder.filePath(name);
        QByteArray bytes;
        // The file is read before it is removed, so a failure leaves it on disk. Icons handled
        // earlier in this loop have already been written and deleted.
        if (!readAll(path, bytes, error))
            return false;
        // Each icon is removed before its element is written, so a file that cannot be deleted
        // stops the build without adding an ICON for it.
        if (!QFile::remove(path)) {
            error = QStringLiteral("%1 cannot be deleted.").arg(path);
            return false;
        }
        QXmlStreamWriter& xml = document.Writer();
        xml.writeStartElement(QStringLiteral("ICON"));
        xml.writeAttribute(QStringLiteral("TYPE"), type);
        xml.writeAttribute(QStringLiteral("INTERNAL"), QString::number(kind));
        document.WriteBase64(bytes);
        xml.writeEndElement();
    }
    return true;
}

// TYPE and PATH are always written. Only an image file that exists gets content; for a media item
// or a web address the element stays empty.
bool AddTokenElement(cIndexDocument& document, const ChannelWizardValues& channel, const QString& miscPath,
                     QString& error) {
    QXmlStreamWriter& xml = document.Writer();
    xml.writeStartElement(QStringLiteral("TOKEN"));
    xml.writeAttribute(QStringLiteral("TYPE"), QString::number(qint32(channel.TokenType)));
    xml.writeAttribute(QStringLiteral("PATH"), channel.TokenPath);
    if (channel.TokenType == TokenType::TokenImageFile && FileExists(channel.TokenPath)) {
        const QString sent = ShrinkTokenImage(channel.TokenPath, kTokenMaxWidth, miscPath);
        // A scaled copy that could not be written leaves the element without content.
        QByteArray bytes;
        // When the scaled copy is missing, read stays true and bytes stays empty, so an empty
        // payload is written.
        const bool read = !QFile::exists(sent) || readAll(sent, bytes, error);
        // Only the system's own scaled copy is removed, never the user's image.
        if (sent != channel.TokenPath)
            QFile::remove(sent);
        // The copy is removed before this return, so it does not remain even when reading it
        // failed.
        if (!read)
            return false;
        document.WriteBase64(bytes);
    }
    xml.writeEndElement();
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the previous debug.xml in place.
bool SaveDebugDocument(const QString& miscPath, const QString& xml, QString& error) {
    QSaveFile file(miscPath + QStringLiteral("/debug.xml"));
    if (file.open(QIODevice::WriteOnly) && file.write(xml.toUtf8()) >= 0 && file.commit())
        return true;
    error = QStringLiteral("%1 cannot be written: %2").arg(file.fileName(), file.errorString());
    return false;
}

// The text is finished before it is saved. When the debug copy cannot be written, the whole build
// fails and neither the text nor the commit is returned.
IndexBuild FinishBuild(cIndexDocument& document, ContentIndexCommit commit,
                       const IndexBuildSettings& settings) {
    IndexBuild build;
    build.Xml = document.Finish();
    if (settings.DebugMode && !SaveDebugDocument(settings.MiscPath, build.Xml, build.Error))
        return IndexBuild::Failure(build.Error);
    build.Commit = std::move(commit);
    return build;
}

// Each failure returns IndexBuild::Failure right away, so a partly written document and commit are
// both discarded.
IndexBuild BuildContentIndex(const IndexBuildSettings& settings, const ChannelWizardValues& channel,
                             qint32 folderKey, WizardIndexMode mode) {
    // Checked before any query runs, so a missing icon work folder fails the build without
    // touching the database.
    cIndexPictures pictures(settings.IconPath, settings.ThumbSize);
    if (!pictures.isValid())
        return IndexBuild::Failure(
            QStringLiteral("No icon work folder can be made in %1.").arg(settings.IconPath));
    QSqlQuery folders = OpenFolderRows(settings.Conn, folderKey);
    if (!folders.isActive())
        return IndexBuild::Failure(folders.lastError().text());

    cIndexDocument document(kSourceWizard);
    QXmlStreamWriter& xml = document.Writer();
    ContentIndexCommit commit;
    commit.ClearWizardChange = true;
    QString error;
    // The web items, icons and representative image go into the last FOLDER, so it is closed last.
    bool folderOpen = false;
    while (folders.next()) {
        FolderRow folder = ReadFolderRow(folders);
        // The invitations go out with the channel; a file's details must not ask for them once more.
        QVariant& invites = folder.Attributes.InviteList;
        // Done before WriteFolderAttributes, so the reduced list is what INVITELIST carries, and
        // the commit gets no list in this mode either.
        if (mode == WizardIndexMode::FileDetails && !invites.isNull())
            invites = InviteAddressesOnly(invites.toString());
        // Closes the previous FOLDER before opening the next one; the last stays open for the
        // elements added after the loop.
        if (folderOpen)
            xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("FOLDER"));
        folderOpen = true;
        WriteFolderAttributes(xml, wizardFolderAction(folder, mode), folder.Attributes,
                              InviteMessageForm::LineBreaksAsBr);
        // Every FOLDER carries the same token values, taken from the wizard and not from the
        // folder row.
        xml.writeAttribute(QStringLiteral("TOKENPATH"), channel.TokenPath.trimmed());
        xml.writeAttribute(QStringLiteral("TOKENTYPE"), QString::number(qint32(channel.TokenType)));
        const auto writeFile = [&](const FileRow& row, const QString& channelFolder) {
            writeWizardFile(document, pictures, row, channelFolder);
        };
        const auto picture = [](const FileRow& row) { return wantsPicture(row.Flags); };
        if (!WriteFolderFiles(settings.Conn, kWizardFileQuery, folder, commit, pictures, picture, writeFile,
                              error))
            return IndexBuild::Failure(error);
        // A Null folder key is recorded as 0. The invite list goes into the commit only in Channel
        // mode.
        commit.Folders.push_back({folder.Attributes.Key.toInt(), folder.New, IsFlagSet(folder.ChannelChanged),
                                  folder.Deleted, mode == WizardIndexMode::Channel ? invites : QVariant()});
    }
    // With no folder row there is no open element to hold these elements, so they are left out and
    // the icon files stay on disk.
    if (folderOpen) {
        writeWebItems(xml, channel.WebItems);
        if (!AddIconElements(document, pictures.Folder(), error) ||
            !AddTokenElement(document, channel, settings.MiscPath, error))
            return IndexBuild::Failure(error);
    }
    // Also runs when no folder row was found, and then produces a document without any FOLDER
    // element.
    return FinishBuild(document, std::move(commit), settings);
}

} // namespace brv
