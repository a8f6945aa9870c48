/*
 * Prepares a statement once on the raw SQLite handle and then runs it once for each row. Each exec
 * steps it a single time, then resets it and clears its bindings. Bound text is copied into m_text
 * and kept there until exec rewinds it.
 */
#include "DbStatement.h"

#include "DbConnection.h"

#include <sqlite3.h>

namespace brv {

// Without an open handle m_statement stays null, so isValid() is false and exec() returns false
// without running anything.
DbStatement::DbStatement(DbConnection& connection, const QByteArray& sql) : m_connection(connection) {
    sqlite3* db = connection.handle();
    if (!db) {
        connection.recordFailure(QStringLiteral("no open database"));
        return;
    }
    DbConnection::countPrepare();
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_statement,
                           nullptr) != SQLITE_OK) {
        connection.recordFailure(QString::fromUtf8(sqlite3_errmsg(db)));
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
    // The text is bound with SQLITE_STATIC, so SQLite reads these bytes in place without copying
    // them; they must stay in m_text until exec.
    const QByteArrayView utf8 = m_text.add(text);
    bindKept(position, utf8);
    return utf8;
}

void DbStatement::bindText(int position, QByteArrayView utf8) {
    if (utf8.isNull()) {
        bindNull(position);
        return;
    }
    bindKept(position, m_text.add(utf8));
}

void DbStatement::bindText(int position, QByteArrayView first, QByteArrayView second) {
    bindKept(position, m_text.add(first, second));
}

void DbStatement::bindNull(int position) {
    sqlite3_bind_null(m_statement, position);
}

void DbStatement::bindKept(int position, QByteArrayView utf8) {
    sqlite3_bind_text64(m_statement, position, utf8.data(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                        SQLITE_UTF8);
}

bool DbStatement::exec() {
    if (!m_statement)
        return false;
    const int stepped = sqlite3_step(m_statement);
    // SQLITE_ROW also counts as success, because exec steps once and never reads the rows.
    const bool done = stepped == SQLITE_DONE || stepped == SQLITE_ROW;
    if (done)
        m_connection.m_lastFailed = false;
    else
        m_connection.recordFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    // The reset and the clearing of the bindings come before the rewind, so SQLite holds no
    // pointer into reused text; the next run starts with every value Null.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_text.rewind();
    return done;
}

} // namespace brv
