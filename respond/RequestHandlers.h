#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace brv {

class DbConnection;

// The program file of the wizard in the program folder.
inline const QString kWizardProgram = QStringLiteral("BRV_Tx_Wizard");

// Request 8: hands the folder over to the detector (REMFOLDER), waits 250 ms for it to take the file, deletes
// the folder's Folders, Channels and Files rows, then takes the folder icon off the folder tree. All or
// nothing: false, with every row and the icon still there, when the file cannot be written or a statement
// fails (the detector keeps watching a folder whose row stays).
bool RemoveFolder(DbConnection& db, const QString& semaphorePath, qint32 key);
// Request 12: the service's temporary archive MiscPath + "/tmp" + number + ".zip"; never any other file.
QString TempZipPath(const QString& miscPath, qint32 number);
void DeleteTempZip(const QString& miscPath, qint32 number);
// The Folder of the row; empty when there is none, null when the row cannot be read.
std::optional<QString> FolderPathByKey(DbConnection& db, qint32 key);
// Requests 18 and 20: starts the wizard from the program folder with the argument list. False when the
// program is missing or did not start.
bool StartWizard(const QStringList& arguments);

// A message for the message center, as request 19 carries it: seven fields joined by "||", the last of
// which takes the rest of the text, "||" included; missing fields are empty.
struct ServiceMessage {
    QString Id, Mode, Expiration, URL, URLCaption, Subject, Message;
    static ServiceMessage Parse(const QString& cText);
};
enum class MessageStore {
    Stored,
    Skipped, // its id is known already, or is no whole number
    Failed,  // a statement failed; nothing was stored
};
// Request 19: stores the message unless one of its id exists. A mode that is not a whole number reads 0; an
// expiration that is not a date is stored as none.
MessageStore StoreMessage(DbConnection& db, const QString& cText);

} // namespace brv
