#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace brv {

class DbConnection;

// The program file of the file transmitter in the program folder.
inline const QString kTransmitterProgram = QStringLiteral("BRV_Tx_Upload");

// The first item of an upload's file part: "Files key&&remote key" (the remote key may be missing).
struct UploadFileItem {
    qint32 FileKey = 0;
    qint32 RemoteKey = 0;
};
// Null when the Files key is not a whole number; a remote key that is not one reads as 0.
std::optional<UploadFileItem> ParseUploadItem(const QString& item);
// The first item of a file part, the one file an upload sends; keys of 0 when it does not parse.
UploadFileItem FirstUploadItem(const QString& filekeys);

// One upload: its Uploads row and the transmitter process that sends it.
class cUploader {
public:
    qint64 pid = 0;   // 0 when no transmitter was started
    QString filekeys; // the file part of the request
    qint32 RequestKey = 0;
    qint32 nType = 0;    // the UploadType
    qint32 OrigType = 0; // the request type: 13, 15 or 17
    qint32 dbKey = 0;    // the Uploads row
    qint32 Resolution = 0;
    qint32 RemoteKey = 0;

    // Makes the Uploads row and starts the transmitter on it; its id goes into the process registry. False,
    // with nothing made or started, when the row cannot be made. A transmitter whose id cannot be registered
    // is ended at once, since the tray program could never end it: the next poll finds it ended and marks
    // its request dead.
    bool Start(DbConnection& db);
    // True when the row is complete or gone; null when it cannot be read, which tells neither.
    std::optional<bool> Complete(DbConnection& db) const;
    // Whether our transmitter still runs under its id (an id taken over by another program does not count).
    bool IsExeRunning() const;
    // The percent of a row in progress, 0 for a row not yet started, complete or failed.
    qint32 PercentComplete(DbConnection& db) const;
    // Ends the transmitter (only when it is ours) and removes its id from the process registry.
    void Kill(DbConnection& db);
    // Drops the id from the process registry once the transmitter has ended by itself.
    void Forget(DbConnection& db);

    // How long the row has been seen complete while the transmitter still ran; starts the count at the
    // first call.
    qint64 MillisecondsSinceComplete();

private:
    qint32 InsertUploadRow(DbConnection& db);

    QElapsedTimer m_completeSeen;
};

} // namespace brv
