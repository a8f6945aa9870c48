#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brv {

class DbConnection;

// The program file of the wizard in the program folder.
inline const QString kWizardProgram = QStringLiteral("BRV_Tx_Wizard");

// Request 8: hands the folder over to the detector (REMFOLDER), waits 250 ms for it to take the file,
// takes the folder icon off the folder tree, then deletes the folder's Folders, Channels and Files rows.
void RemoveFolder(DbConnection& db, const QString& semaphorePath, qint32 key);
// Request 12: the service's temporary archive MiscPath + "/tmp" + number + ".zip"; never any other file.
QString TempZipPath(const QString& miscPath, qint32 number);
void DeleteTempZip(const QString& miscPath, qint32 number);
// The Folder of the row; empty when there is none.
QString FolderPathByKey(DbConnection& db, qint32 key);
// Requests 18 and 20: starts the wizard from the program folder with the argument list. False when the
// program is missing or did not start.
bool StartWizard(const QStringList& arguments);

// A message for the message center, as request 19 carries it: seven fields joined by "||", the last of
// which takes the rest of the text, "||" included; missing fields are empty.
struct ServiceMessage {
    QString Id, Mode, Expiration, URL, URLCaption, Subject, Message;
    static ServiceMessage Parse(const QString& cText);
};
// Request 19: stores the message unless one of its id exists. An id that is not a whole number stores
// nothing; a mode that is not one reads 0; an expiration that is not a date is stored as none. False when
// nothing was stored.
bool StoreMessage(DbConnection& db, const QString& cText);

} // namespace brv
