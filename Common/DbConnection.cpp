/*
 * Wraps one named Qt SQLite connection per object. The constructor registers the connection under
 * a process-unique name, opens it in the requested mode and switches it to WAL, and the destructor
 * closes and removes it. query, exec and scalar share one prepare, bind and run path that records
 * the failure text. Transaction takes the write lock when built and rolls back when destroyed
 * unless commit has run.
 */
#include "DbConnection.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QUrl>

namespace brv {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Connection names are process-wide in Qt.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    // Each connection gets a name of its own, such as brv-db-1 or brv-db-2, from any thread;
    // addDatabase with a name already in use would replace that connection.
    return QStringLiteral("brv-db-%1").arg(++counter);
}

} // namespace

DbConnection::DbConnection(const QString& path, OpenMode mode) : m_name(nextConnectionName()), m_path(path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // A URI lets the open refuse a missing file instead of creating an empty one.
    QUrl uri = QUrl::fromLocalFile(path);
    // mode=rw makes the open fail on a missing file, and mode=rwc creates it. SQLite reads these
    // URI parameters because QSQLITE_OPEN_URI is set below.
    uri.setQuery(mode == OpenMode::Existing ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return;
    }
    m_open = true;
    // The journal mode is kept in the file, so this changes something only on the first open.
    scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
}

DbConnection::~DbConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const {
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery DbConnection::query(const QString& sql, const QVariantList& values) {
    QSqlQuery q(database());
    if (!q.prepare(sql)) {
        m_lastError = q.lastError().text();
        return q;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        m_lastError = q.lastError().text();
    return q;
}

bool DbConnection::exec(const QString& sql, const QVariantList& values) {
    return query(sql, values).isActive();
}

QVariant DbConnection::scalar(const QString& sql, const QVariantList& values) {
    QSqlQuery q = query(sql, values);
    return q.isActive() && q.next() ? q.value(0) : QVariant();
}

DbConnection::Transaction::Transaction(DbConnection& connection) : m_connection(connection) {
    m_active = m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

DbConnection::Transaction::~Transaction() {
    if (m_active)
        m_connection.exec(QStringLiteral("ROLLBACK"));
}

bool DbConnection::Transaction::commit() {
    if (!m_active)
        return false;
    // Cleared before COMMIT, so the destructor never rolls back once a commit has been tried; a
    // failed COMMIT is rolled back here instead.
    m_active = false;
    if (m_connection.exec(QStringLiteral("COMMIT")))
        return true;
    m_connection.exec(QStringLiteral("ROLLBACK"));
    return false;
}

QString DbConnection::toDbTime(const QDateTime& time) {
    // A local 14:00 at UTC+2 is stored as 12:00 with a "Z" suffix.
    return time.toUTC().toString(Qt::ISODate);
}

QDateTime DbConnection::fromDbTime(const QVariant& value) {
    if (value.isNull())
        return {};
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODate);
    // Text without a zone suffix parses as local time. It is relabelled UTC without shifting, so
    // zone-less text reads as UTC, like the text written by toDbTime.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace brv
