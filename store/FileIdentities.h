#pragma once

#include "DbStatement.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace brv {

class DbConnection;

// What names a file on its disk, whatever its path: its device and inode, and the fraction of a second of
// its creation, which tells a new file apart from a deleted one whose inode it was given. An inode of 0 is
// not known, as for a file on a disk that gives none or a row recorded before identities were kept.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    quint32 createdNanoseconds = 0;

    bool known() const { return inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of each Files row's file (table FileIdentities, by the row's key), kept beside the rows so
// that a file renamed or moved, also while no program looked, is known again by the file itself. A row's
// identity goes with the row.
class FileIdentities {
public:
    // The table must be there (EnsureTable).
    explicit FileIdentities(DbConnection& db);

    // Records the file of the row; an unknown identity leaves what was recorded. False when the write failed.
    bool Record(qint64 fileKey, const FileIdentity& identity);
    // The same for many rows in one transaction: kept, and written a group at a time, the rest by Flush.
    bool Keep(qint64 fileKey, const FileIdentity& identity);
    bool Flush();

    // The columns of the identity joined to Files rows as "f": device, inode and the creation's fraction,
    // Null where none was recorded.
    static const QString JoinedColumns;
    static const QString Join;
    // The identity in those columns from the given one on.
    template <typename Row> static FileIdentity Read(const Row& row, int first) {
        return {quint64(row.value(first).toLongLong()), quint64(row.value(first + 1).toLongLong()),
                quint32(row.value(first + 2).toLongLong())};
    }

private:
    // Rows go in groups of this many per statement, as a scan's new rows do.
    static constexpr size_t kGroup = 50;
    struct Kept {
        qint64 fileKey;
        FileIdentity identity;
    };
    static QByteArray insertStatement(size_t rows);
    static void bindRow(DbStatement& statement, int at, qint64 fileKey, const FileIdentity& identity);

    DbConnection& m_db;
    DbStatement m_record;
    std::unique_ptr<DbStatement> m_group;
    std::vector<Kept> m_kept;
};

} // namespace brv
