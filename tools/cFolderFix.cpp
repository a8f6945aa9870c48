/*
 * Builds the maintenance content index document for one folder or for all of them. GetFixXML opens
 * the database and prepares a thumbnail work folder. It then writes one FOLDER element per folder
 * row with its files, each marked FIX or DELETE, and records every folder in a ContentIndexCommit
 * that FinishBuild receives with the document. The work folder is made once per cFolderFix and
 * reused by later builds.
 */
#include "cFolderFix.h"

#include "Standard_Functions.h"
#include "cWorkFolder.h"
#include "index/cIndexPictures.h"
#include "store/DbConnection.h"

#include <QSqlError>

namespace brv {

namespace {

// Every column of a folder's file rows, in descending file name order.
const QString kFileQuery = QStringLiteral("SELECT * from files where folderkey=? order by filename desc");

void writeFixFile(cIndexDocument& document, cIndexPictures& pictures, const FileRow& row,
                  const QString& channelFolder) {
    using enum FileAttribute;
    const QString path = NullToString(row.Path);
    // The file on the disk decides, not the row's flags.
    const FileElement file{row, FileExists(path) ? QStringLiteral("FIX") : QStringLiteral("DELETE"),
                           channelFolder};
    QXmlStreamWriter& xml = document.Writer();
    xml.writeStartElement(QStringLiteral("FILE"));
    WriteFileAttributes(xml, file,
                        {Path, Action, Name, ExtKey, Caption, Link, Title, Date, Extension, Size, Token});
    // The thumbnail element goes inside FILE, before FILE is closed.
    pictures.WritePicture(document, path, true);
    xml.writeEndElement();
}

} // namespace

cFolderFix::cFolderFix() = default;
cFolderFix::~cFolderFix() = default;

const cWorkFolder& cFolderFix::workFolder() {
    // Made on first use, so a cFolderFix that never builds makes no work folder.
    if (!m_workFolder)
        m_workFolder = std::make_unique<cWorkFolder>();
    return *m_workFolder;
}

IndexBuild cFolderFix::GetFixXML(qint32 nKey) {
    DbConnection db(ConnString);
    if (!db.isOpen())
        return IndexBuild::Failure(db.lastError());
    const IndexBuildSettings settings{db, workFolder().IconPath(), workFolder().MiscPath(), DebugMode,
                                      IconSize};
    cIndexPictures pictures(settings.IconPath, settings.ThumbSize);
    // A picture folder that cannot be made ends the build before any query runs.
    if (!pictures.isValid())
        return IndexBuild::Failure(
            QStringLiteral("No icon work folder can be made in %1.").arg(settings.IconPath));
    // Key 0 passes no key, so the folder rows are not narrowed to one folder.
    QSqlQuery folders = OpenFolderRows(db, nKey == 0 ? std::nullopt : std::optional<qint32>(nKey));
    if (!folders.isActive())
        return IndexBuild::Failure(folders.lastError().text());

    cIndexDocument document(kSourceMaintenance);
    QXmlStreamWriter& xml = document.Writer();
    ContentIndexCommit commit;
    QString error;
    // The type icons go into the last FOLDER, so it is closed last.
    bool folderOpen = false;
    while (folders.next()) {
        const FolderRow folder = ReadFolderRow(folders);
        // Each new folder closes the one before it; the last one stays open for the icon elements
        // below.
        if (folderOpen)
            xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("FOLDER"));
        folderOpen = true;
        // A folder flagged deleted is marked DELETE, every other one FIX.
        WriteFolderAttributes(xml, folder.Deleted ? QStringLiteral("DELETE") : QStringLiteral("FIX"),
                              folder.Attributes, InviteMessageForm::LineBreaksAsBr);
        const auto writeFile = [&](const FileRow& row, const QString& channelFolder) {
            writeFixFile(document, pictures, row, channelFolder);
        };
        const auto everyPicture = [](const FileRow&) { return true; };
        // everyPicture accepts every row, so each file gets a thumbnail. A failure returns its
        // error, and the partly written document is dropped.
        if (!WriteFolderFiles(db, kFileQuery, folder, commit, pictures, everyPicture, writeFile, error))
            return IndexBuild::Failure(error);
        // The folder goes into the commit after its files, so the caller can settle it once the
        // document is accepted.
        commit.Folders.push_back({folder.Attributes.Key.toInt(), folder.New, IsFlagSet(folder.ChannelChanged),
                                  folder.Deleted, QVariant()});
    }
    // With no folder rows nothing is open, so no icons are added and the document keeps only its
    // header parts.
    if (folderOpen && !AddIconElements(document, pictures.Folder(), error))
        return IndexBuild::Failure(error);
    return FinishBuild(document, std::move(commit), settings);
}

} // namespace brv
