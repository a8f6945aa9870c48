#pragma once

#include <QString>
#include <QtGlobal>

namespace brv {

class DbConnection;

// What tells that a file is still the one whose bytes went: the file itself (device and inode), its size, its
// modification time and its change time, to the nanosecond. No program can set the change time back, so an
// edit in place that keeps the size and the modification time shows there.
struct SourceStamp {
    quint64 device = 0;
    quint64 inode = 0;
    // -1 when there is no such file.
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static SourceStamp Of(const QString& path);
    bool exists() const { return size >= 0; }
    bool operator==(const SourceStamp&) const = default;
};

// The file an upload's first blocks came from, kept in the database (table UploadSources, by the Files key)
// past the transmitter that sent them: a later upload of the same file for the same media goes on where the
// service stopped only when the file is still that one, else it starts again with the first block.
class UploadSource {
public:
    UploadSource(DbConnection& db, qint32 fileKey, qint32 mediaKey);

    // The block to send first, given the one the service names and the file as it is now. From the first
    // block, the file as it is now is recorded before any block goes.
    qint32 StartBlock(qint32 named, const SourceStamp& now);
    // The file went out whole: no later upload goes on from its blocks.
    void Forget();

private:
    bool sameAsRecorded(const SourceStamp& now);
    void record(const SourceStamp& now);

    DbConnection& m_db;
    qint32 m_fileKey;
    qint32 m_mediaKey;
};

} // namespace brv
