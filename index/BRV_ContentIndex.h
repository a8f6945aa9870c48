#pragma once

#include "cIndexDocument.h"
#include "cVirtualItem.h"
#include "store/ContentIndexCommit.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>

class QSqlRecord;

namespace brv {

class DbConnection;
class ThumbnailStore;
class cIndexPictures;

// Text forms of the values the documents carry, the same in every builder.
// The local date and time of a stored ISO 8601 UTC time, as "MM/DD/YYYY HH:MM:SS" (24-hour clock); empty
// for Null, the stored text itself when it is not a time.
QString IndexDateText(const QVariant& value);
// "True" or "False" for a BIT column (set when not 0), as the system writes booleans as text.
QString IndexBooleanText(const QVariant& value);
// A whole number or size as plain decimal digits; empty for Null.
QString IndexNumberText(const QVariant& value);
// A BIT column is set: not Null and not 0.
bool IsFlagSet(const QVariant& value);
// Every CR LF pair becomes "<br/>"; a lone line feed stays.
QString CrLfToBr(const QString& text);
// "YES" or "NO".
QString YesNo(bool value);

// The path without the folder when the folder is the whole leading part of it: "" for the folder itself,
// "/LIVE" for "/MEDIA/LIVE" in "/MEDIA"; any other path unchanged ("/MEDIA2/X" is not in "/MEDIA"). The
// comparison is exact; callers upper-case both texts.
QString RelativeToFolder(const QString& folder, const QString& path);
// A file's PATH attribute: the folder it lies in, relative to the channel folder (whose path is given
// trimmed and upper-cased), upper-cased.
QString FilePathText(const QString& channelFolder, const QVariant& filePath);

// The columns of a Files row that the documents describe, from a query that selects them by name.
struct FileRow {
    qint32 Key = 0;
    QVariant UserKey, Filename, Path, Title, Description, Cargo, ModDateTime, Size, Version, Sequence,
        TokenMedia;
    FileFlags Flags;
};
class FileRowReader {
public:
    explicit FileRowReader(const QSqlRecord& record);
    FileRow Read(const QSqlQuery& query) const;

private:
    int m_key, m_userKey, m_filename, m_path, m_title, m_description, m_cargo, m_modDateTime, m_size,
        m_version, m_sequence, m_tokenMedia, m_new, m_changed, m_renamed, m_deleted, m_wizardChange;
};

// The attributes a FILE element can take from its row, written in the order each builder lists them.
enum class FileAttribute {
    Action,    // the builder's action
    Name,      // Filename
    Path,      // the file's folder relative to the channel folder (FilePathText)
    ExtKey,    // the row's key
    Token,     // YES when TokenMedia is set
    Sequence,  // Sequence, trimmed; 0 when Null
    Caption,   // Description, CR LF as "<br/>"
    Link,      // Cargo; left out when Null
    Title,     // Title
    Date,      // ModDateTime (IndexDateText)
    Extension, // the upper-cased extension of Filename
    Size,      // Size
    Version,   // Version, 1 when Null
};
// Where a builder ranks the Deleted flag among the others when it chooses a file's ACTION.
enum class DeletedRank { First, AfterNewAndChanged };
// A file's ACTION: "DELETE" when it is gone from the disk, else by its flags in the order New ("CREATE"),
// Changed ("MODIFY"), Renamed ("RENAME"), with Deleted ("DELETE") ranked as asked; "NONE" for no flag.
QString FileAction(const FileFlags& flags, bool exists, DeletedRank deleted);

// A FILE element's row with what the builder decided for it.
struct FileElement {
    const FileRow& Row;
    QString Action;
    // The channel folder's path, trimmed and upper-cased.
    QString ChannelFolder;
};
void WriteFileAttributes(QXmlStreamWriter& writer, const FileElement& file,
                         std::initializer_list<FileAttribute> attributes);

// The attributes a FOLDER element takes from its folder, user and channel rows.
struct FolderAttributes {
    QVariant Key, Path, Username, UserKey, InviteList, InviteSubject, InviteMessage, Title, Description,
        Turbo;
};
enum class InviteMessageForm { LineBreaksAsBr, AsStored };
// ACTION, KEY, PATH, USERNAME, USERKEY, INVITELIST, INVITESUBJECT, INVITEMESSAGE, TITLE, DESCRIPTION and,
// for a folder with a channel, TURBO; Null texts are written empty.
void WriteFolderAttributes(QXmlStreamWriter& writer, const QString& action, const FolderAttributes& folder,
                           InviteMessageForm inviteMessage);

// One row of the folder query: a folder with its user and its channel.
struct FolderRow {
    FolderAttributes Attributes;
    bool New = false;
    bool Deleted = false;
    QVariant ChannelChanged;
};
// The folder of that key with its user and channel, or every folder for no key (as OpenRows).
QSqlQuery OpenFolderRows(DbConnection& db, std::optional<qint32> folderKey);
FolderRow ReadFolderRow(const QSqlQuery& query);
// Writes each file of the folder's file query (its key bound to the one "?") in the query's order, and notes
// it for the commit; writeFile gets the row and the channel folder's path, trimmed and upper-cased. The
// pictures of the rows wantsPicture chooses are started ahead on every core. False, with the reason, when
// the query failed.
using FileWriter = std::function<void(const FileRow& row, const QString& channelFolder)>;
using PictureChoice = std::function<bool(const FileRow& row)>;
bool WriteFolderFiles(DbConnection& db, const QString& fileQuery, const FolderRow& folder,
                      ContentIndexCommit& commit, cIndexPictures& pictures, const PictureChoice& wantsPicture,
                      const FileWriter& writeFile, QString& error);
// A statement whose rows are read once, front to back; inactive, with the reason in its lastError(), when
// it failed.
QSqlQuery OpenRows(DbConnection& db, const QString& sql, const QVariantList& values);

// The kind of a channel's representative image.
enum class TokenType : qint32 { TokenMediaItem = 0, TokenImageFile = 1, TokenImageURL = 2 };

// What the channel wizard window leaves for the wizard's content index: the channel's web items, in their
// order, and its representative image (a file path or a web address, empty when none was chosen).
struct ChannelWizardValues {
    QList<cVirtualItem> WebItems;
    QString TokenPath;
    brv::TokenType TokenType = brv::TokenType::TokenMediaItem;
};

// What a builder takes from its program.
struct IndexBuildSettings {
    DbConnection& Conn;
    QString IconPath;
    QString MiscPath;
    // The document is also kept as "debug.xml" in MiscPath.
    bool DebugMode = false;
    // The side of the thumbnails in pixels.
    int ThumbSize = 75;
    // Thumbnails made beside the program's events: the change index then leaves out the folders whose
    // pictures are not all made yet, for a later document, and makes none itself.
    ThumbnailStore* Thumbnails = nullptr;
};

// A built document and what its delivery settles. The caller sends Xml when it is not empty and, only once
// the service took it, applies Commit with CommitContentIndex. A failed build has its reason in Error, no
// text and nothing to commit.
struct IndexBuild {
    QString Xml;
    ContentIndexCommit Commit;
    QString Error;
    // The folders left out because their pictures are still being made; their changes stay pending.
    QList<qint32> AwaitingPictures;

    bool failed() const { return !Error.isEmpty(); }
    static IndexBuild Failure(const QString& error) {
        IndexBuild build;
        build.Error = error;
        return build;
    }
};

// The file to send for a channel's representative image: a JPG, JPEG, BMP, GIF or PNG image wider than
// maxWidth is scaled to that width into MiscPath as "token_compress_" + its file name by a thumbnail helper
// (ShrinkImageFile there), and that copy's path is returned (also when it could not be written); any other
// file, and a picture the helper refused or failed on, is returned as it is.
QString ShrinkTokenImage(const QString& path, int maxWidth, const QString& miscPath);

// Adds one ICON element per icon file of the build's icon folder to the open element, in name order, and
// deletes the files. False, with the reason in error, when an icon file cannot be read.
bool AddIconElements(cIndexDocument& document, const QString& iconFolder, QString& error);
// Adds the TOKEN element of the channel's representative image to the open element; an image file is sent
// scaled down to 250 pixels wide, and only the system's own scaled copy is deleted afterwards. False, with
// the reason in error, when the image cannot be read.
bool AddTokenElement(cIndexDocument& document, const ChannelWizardValues& channel, const QString& miscPath,
                     QString& error);
// Keeps the document as "debug.xml" in MiscPath, replacing the last one.
bool SaveDebugDocument(const QString& miscPath, const QString& xml, QString& error);
// The end of every build: the document's text with its commit, also kept as "debug.xml" in Debug mode.
IndexBuild FinishBuild(cIndexDocument& document, ContentIndexCommit commit,
                       const IndexBuildSettings& settings);

// The modes of the wizard's index: a channel takes its FOLDER ACTION from the flags; the file details of
// the new-media wizard always send "NONE".
enum class WizardIndexMode : qint32 { Channel = 0, FileDetails = 1 };

// The wizard's content index of one channel folder: every file of the folder, the channel's web items,
// the type icons and the representative image. A folder key without a Folders row gives a document with
// HEADER and TRANSMITTER only; the text is never empty unless the build failed.
IndexBuild BuildContentIndex(const IndexBuildSettings& settings, const ChannelWizardValues& channel,
                             qint32 folderKey, WizardIndexMode mode);

} // namespace brv
