/*
 * Writes each file's device, inode and creation time to FileIdentities, skipping identities that
 * are not known. Record writes one row at a time. Keep gathers rows and writes kGroup of them in
 * one insert, and Flush writes whatever a group left over. Join adds these columns to a Files
 * query aliased f, Null where a file has none.
 */
#include "FileIdentities.h"

#include <utility>

namespace brv {

const QString FileIdentities::JoinedColumns = QStringLiteral("i.[Device], i.[Inode], i.[CreatedNs]");
const QString FileIdentities::Join = QStringLiteral(" left join FileIdentities as i on i.[FileKey]=f.[key]");

// For rows = 2 this gives "values (?, ?, ?, ?), (?, ?, ?, ?)", and row n then takes the positions
// from 4n+1.
QByteArray FileIdentities::insertStatement(size_t rows) {
    QByteArray sql =
        "insert or replace into FileIdentities ([FileKey], [Device], [Inode], [CreatedNs]) values ";
    for (size_t row = 0; row < rows; ++row)
        sql += row == 0 ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
    return sql;
}

void FileIdentities::bindRow(DbStatement& statement, int at, qint64 fileKey, const FileIdentity& identity) {
    // SQLite keeps 64 bits with a sign: the numbers go as their bits.
    statement.bind(at, fileKey);
    statement.bind(at + 1, qint64(identity.device));
    statement.bind(at + 2, qint64(identity.inode));
    statement.bind(at + 3, qint64(identity.createdNanoseconds));
}

FileIdentities::FileIdentities(DbConnection& db) : m_db(db), m_record(db, insertStatement(1)) {}

bool FileIdentities::Record(qint64 fileKey, const FileIdentity& identity) {
    if (!identity.known())
        return true;
    bindRow(m_record, 1, fileKey, identity);
    return m_record.exec();
}

bool FileIdentities::Keep(qint64 fileKey, const FileIdentity& identity) {
    if (!identity.known())
        return true;
    m_kept.push_back({fileKey, identity});
    if (m_kept.size() < kGroup)
        return true;
    // The group statement is prepared the first time a full group is ready and is reused for every
    // later group.
    if (!m_group)
        m_group = std::make_unique<DbStatement>(m_db, insertStatement(kGroup));
    for (size_t row = 0; row < kGroup; ++row)
        bindRow(*m_group, int(row) * 4 + 1, m_kept[row].fileKey, m_kept[row].identity);
    m_kept.clear();
    return m_group->exec();
}

bool FileIdentities::Flush() {
    // Left-over rows are written one at a time. The first failure ends the loop, and the rows
    // after it are not written, because m_kept is already empty.
    const std::vector<Kept> rest = std::exchange(m_kept, {});
    for (const Kept& kept : rest) {
        if (!Record(kept.fileKey, kept.identity))
            return false;
    }
    return true;
}

} // namespace brv
