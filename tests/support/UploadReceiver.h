#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace brv::test {

struct RecordedRequest;

// One block of an upload (command 111) as the test gateway took it in.
struct ReceivedBlock {
    // The descriptor's FILE attributes, by name.
    QMap<QString, QString> attributes;
    // The descriptor text as it arrived, decoded.
    QString descriptor;
    qint64 bodySize = 0;
    // For a compressed block: the archive's entry names; the bytes written are the one entry's.
    QStringList entries;
    // The block could not be read (a bad descriptor, an archive that is not one entry); nothing was written.
    bool rejected = false;

    qint64 number(const QString& attribute) const { return attributes.value(attribute).toLongLong(); }
};

// The test gateway's side of file uploads. Each accepted block (command 111) is written into a file of its
// own per Files key ("fk"), at the offset its descriptor gives, unzipped when the descriptor says so, so a
// test can compare the file with the original byte for byte. The upload-status page answers what the test
// set for the media key ("wk"/"k"), or else, when asked to, the block after the last one received in
// order; otherwise an empty document.
class UploadReceiver {
public:
    UploadReceiver();
    ~UploadReceiver();

    // Where the files go; a temporary folder of its own unless set.
    void setFolder(const QString& folder) { m_folder = folder; }
    // Drops the bodies of upload blocks from the gateway's record (large uploads).
    void setKeepBlockBodies(bool keep) { m_keepBodies = keep; }
    bool keepBlockBodies() const { return m_keepBodies; }
    // The value the status page answers for the media key ("x|n|status|block"); an empty value answers an
    // element with a blank value.
    void setResumeStatus(int mediaKey, const QString& value) { m_status.insert(mediaKey, value); }
    // The status page answers "0|0|1|" and the first block not yet received for keys it has no value for,
    // and "0|0|0|" (nothing more to send) once the last block came after all the others.
    void setResumeFromReceived(bool on) { m_resumeFromReceived = on; }
    // Script line after "upload": "status MEDIAKEY [VALUE]" or "resume on|off".
    bool applyScript(const QString& line, QString* error);

    // The gateway's answer to the request when it is one of the uploads', else nothing.
    std::optional<QByteArray> answer(const RecordedRequest& request);

    QString filePath(int fileKey) const;
    QByteArray fileContent(int fileKey) const;
    QList<ReceivedBlock> blocks(int fileKey) const { return m_blocks.value(fileKey); }
    // The "type" of every next-upload page request, in order.
    const QList<int>& nextUploadTypes() const { return m_nextTypes; }

private:
    QByteArray receiveBlock(const RecordedRequest& request);
    QByteArray uploadStatus(const RecordedRequest& request) const;
    QString folder() const;

    QString m_folder;
    mutable std::unique_ptr<QTemporaryDir> m_ownFolder;
    bool m_keepBodies = true;
    bool m_resumeFromReceived = false;
    QHash<int, QString> m_status;
    QHash<int, QList<ReceivedBlock>> m_blocks;
    // Per media key, the highest block received in order from the first.
    QHash<int, qint64> m_received;
    // The media keys whose file arrived whole, in order.
    QSet<int> m_whole;
    QList<int> m_nextTypes;
};

} // namespace brv::test
