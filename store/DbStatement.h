#pragma once

#include "TextBlocks.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

struct sqlite3_stmt;

namespace brv {

class DbConnection;

// A statement prepared once on a connection and run for many rows, its values bound as they are: whole
// numbers, UTF-8 text, Null. It works on the SQLite handle under the connection, which spares each value the
// conversions of QSqlQuery (QVariant, UTF-16, a placeholder name per value); for writes of many rows in one
// transaction. Failures are recorded in the connection as those of its other statements are. It ends before
// its connection does.
class DbStatement {
public:
    DbStatement(DbConnection& connection, const QByteArray& sql);
    ~DbStatement();
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    // False when the statement could not be prepared; it then never runs.
    bool isValid() const { return m_statement != nullptr; }
    // Values go to the "?" placeholders by position, counted from 1, and hold until exec; one not bound is
    // Null.
    void bind(int position, qint64 value);
    // Text, kept by the statement in UTF-8 until exec, which it returns; a null string is Null.
    QByteArrayView bind(int position, QStringView text);
    void bindText(int position, QByteArrayView utf8);
    // Two pieces of UTF-8 text bound as one.
    void bindText(int position, QByteArrayView first, QByteArrayView second);
    void bindNull(int position);
    // Runs the statement with the values bound; false when it failed.
    bool exec();

private:
    void bindKept(int position, QByteArrayView utf8);

    DbConnection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    // The texts bound, kept until exec.
    TextBlocks m_text;
};

} // namespace brv
