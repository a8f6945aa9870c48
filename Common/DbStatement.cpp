/*
 * Runs one persistent SQLite statement directly on the driver handle of a DbConnection, reused row
 * after row. Bound UTF-8 text is copied into blocks owned by the statement and bound as
 * SQLITE_STATIC, so the bytes must stay put until the step. exec runs one step, then resets the
 * statement and clears its bindings, and only after that reuses the blocks for the next row's
 * values. Failures are recorded on the connection.
 */
#include "DbStatement.h"

#include "DbConnection.h"

#include <QSqlDriver>
#include <algorithm>
#include <sqlite3.h>

namespace brv {

namespace {

constexpr qsizetype kTextBlockSize = 64 * 1024;

// Null unless the driver's handle is the "sqlite3*" type used by Qt's SQLite driver.
sqlite3* handleOf(DbConnection& connection) {
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

DbStatement::DbStatement(DbConnection& connection, const QByteArray& sql) : m_connection(connection) {
    sqlite3* db = connection.isOpen() ? handleOf(connection) : nullptr;
    if (!db) {
        connection.recordFailure(QStringLiteral("no open database"));
        return;
    }
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_statement,
                           nullptr) != SQLITE_OK) {
        connection.recordFailure(QString::fromUtf8(sqlite3_errmsg(db)));
        // finalize also accepts the null left when nothing was prepared.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

DbStatement::~DbStatement() {
    sqlite3_finalize(m_statement);
}

void DbStatement::bind(int position, qint64 value) {
    sqlite3_bind_int64(m_statement, position, value);
}

QByteArrayView DbStatement::bind(int position, QStringView text) {
    if (text.isNull()) {
        bindNull(position);
        return {};
    }
    // requiredSpace is an upper bound. Ten ASCII characters reserve that bound but use 10 bytes,
    // and the rest is handed back below.
    const qsizetype room = m_encoder.requiredSpace(text.size());
    char* start = textSpace(room);
    const char* end = m_encoder.appendToBuffer(start, text);
    // What the text did not need of its room goes back.
    m_used -= room - (end - start);
    bindKept(position, start, end - start);
    // The view points into the statement's block and stays valid only until the next exec.
    return QByteArrayView(start, end);
}

void DbStatement::bindText(int position, QByteArrayView utf8) {
    if (utf8.isNull()) {
        bindNull(position);
        return;
    }
    char* start = textSpace(utf8.size());
    std::copy(utf8.begin(), utf8.end(), start);
    bindKept(position, start, utf8.size());
}

void DbStatement::bindText(int position, QByteArrayView first, QByteArrayView second) {
    char* start = textSpace(first.size() + second.size());
    // The two parts are copied back to back and bind as one text. Unlike the one-view form, a null
    // part never turns the value into Null.
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), start));
    bindKept(position, start, first.size() + second.size());
}

void DbStatement::bindNull(int position) {
    sqlite3_bind_null(m_statement, position);
}

void DbStatement::bindKept(int position, const char* utf8, qsizetype size) {
    sqlite3_bind_text64(m_statement, position, utf8, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8);
}

char* DbStatement::textSpace(qsizetype size) {
    // Texts bound before stay where they are: one that does not fit goes to a further block.
    while (m_block < m_text.size() && m_text[m_block].size - m_used < size) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_text.size()) {
        // A block holds at least 64 KiB, and a larger text gets a block of exactly its size: 100
        // KiB of text makes one 100 KiB block.
        const qsizetype blockSize = std::max(size, kTextBlockSize);
        m_text.push_back({std::make_unique<char[]>(size_t(blockSize)), blockSize});
        m_used = 0;
    }
    char* at = m_text[m_block].data.get() + m_used;
    m_used += size;
    return at;
}

bool DbStatement::exec() {
    if (!m_statement)
        return false;
    const int stepped = sqlite3_step(m_statement);
    // SQLITE_ROW counts as success. Only the first row is stepped, and the reset discards the
    // rest.
    const bool done = stepped == SQLITE_DONE || stepped == SQLITE_ROW;
    if (done)
        m_connection.m_lastFailed = false;
    else
        m_connection.recordFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    // Blocks are kept and refilled from the first one; their bytes are free because the bindings
    // were just cleared.
    m_block = 0;
    m_used = 0;
    return done;
}

} // namespace brv
