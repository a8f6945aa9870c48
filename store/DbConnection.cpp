#include "DbConnection.h"

#include <QAtomicInteger>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <sqlite3.h>

namespace brv {

namespace {

Q_LOGGING_CATEGORY(lcDatabase, "brv.database")

std::atomic<quint64> preparedStatements{0};

// Connection names are process-wide in Qt.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brv-db-%1").arg(++counter);
}

} // namespace

DbConnection::DbConnection(const QString& path, OpenMode mode) : m_name(nextConnectionName()), m_path(path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // A URI lets the open refuse a missing file instead of creating an empty one.
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(mode == OpenMode::Existing ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(DefaultBusyTimeout.count()));
    if (!db.open()) {
        recordFailure(db.lastError().text());
        return;
    }
    m_open = true;
    // The journal mode is kept in the file, so this changes something only on the first open. Without it
    // several processes could not work on the file at once.
    if (!scalar(QStringLiteral("PRAGMA journal_mode=WAL")).isValid()) {
        db.close();
        m_open = false;
    }
}

DbConnection::~DbConnection() {
    m_kept.clear();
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

sqlite3* DbConnection::handle() const {
    if (!m_open)
        return nullptr;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool DbConnection::inTransaction() const {
    sqlite3* const db = handle();
    return db && sqlite3_get_autocommit(db) == 0;
}

void DbConnection::setBusyTimeout(std::chrono::milliseconds time) {
    // A pragma takes no bound value; the number is the program's own.
    exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(qint64(time.count())));
}

void DbConnection::recordFailure(const QString& error) {
    m_lastError = error;
    m_lastFailed = true;
    ++m_failures;
    qCWarning(lcDatabase) << m_path << error;
}

quint64 DbConnection::preparedInProcess() {
    return preparedStatements.load(std::memory_order_relaxed);
}

void DbConnection::countPrepare() {
    preparedStatements.fetch_add(1, std::memory_order_relaxed);
}

QSqlQuery DbConnection::prepare(const QString& sql, bool& ready, bool forwardOnly) {
    countPrepare();
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    ready = q.prepare(sql);
    if (!ready)
        recordFailure(q.lastError().text());
    return q;
}

QSqlQuery DbConnection::query(const QString& sql, const QVariantList& values) {
    m_lastFailed = false;
    bool ready = false;
    QSqlQuery q = prepare(sql, ready);
    if (!ready)
        return q;
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        recordFailure(q.lastError().text());
    return q;
}

QSqlQuery& DbConnection::kept(const QString& sql, const QVariantList& values) {
    m_lastFailed = false;
    Kept& kept = m_kept[sql];
    if (!kept.ready) {
        // Its rows are read once, in order: a run makes no cache for rows read again, which Qt otherwise
        // sizes for a hundred rows and drops at the next run.
        kept.query = prepare(sql, kept.ready, true);
        if (!kept.ready)
            return kept.query;
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        kept.query.bindValue(int(i), values[i]);
    if (!kept.query.exec())
        recordFailure(kept.query.lastError().text());
    return kept.query;
}

bool DbConnection::exec(const QString& sql, const QVariantList& values) {
    return query(sql, values).isActive();
}

QVariant DbConnection::scalar(const QString& sql, const QVariantList& values) {
    QSqlQuery q = query(sql, values);
    return firstValue(q);
}

QSqlQuery DbConnection::prepared(const QString& sql) {
    bool ready = false;
    return prepare(sql, ready);
}

QVariant DbConnection::scalar(QSqlQuery& prepared) {
    m_lastFailed = false;
    if (!prepared.exec()) {
        recordFailure(prepared.lastError().text());
        return {};
    }
    const QVariant value = firstValue(prepared);
    // The read ends here, not at the next run.
    prepared.finish();
    return value;
}

bool DbConnection::exec(QSqlQuery& prepared) {
    m_lastFailed = false;
    if (!prepared.exec()) {
        recordFailure(prepared.lastError().text());
        return false;
    }
    prepared.finish();
    return true;
}

QVariant DbConnection::firstValue(QSqlQuery& q) {
    if (!q.isActive())
        return {};
    if (q.next())
        return q.value(0);
    // Reading the first row can fail too, which is not the same as there being none.
    if (q.lastError().isValid())
        recordFailure(q.lastError().text());
    return {};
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
    m_active = false;
    if (m_connection.exec(QStringLiteral("COMMIT")))
        return true;
    // The refused end's reason is what the caller needs, not that of the clean-up; SQLite may already have
    // rolled back on its own, so the clean-up may fail harmlessly.
    const QString reason = m_connection.m_lastError;
    const quint64 failures = m_connection.m_failures;
    m_connection.exec(QStringLiteral("ROLLBACK"));
    m_connection.m_lastError = reason;
    m_connection.m_failures = failures;
    m_connection.m_lastFailed = true;
    return false;
}

QString DbConnection::toDbTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

qsizetype DbConnection::toDbTime(qint64 seconds, char (&out)[kDbTimeSize]) {
    using namespace std::chrono;
    // The years 1 and 9999 as seconds since the epoch, their first and last second.
    if (seconds < -62135596800 || seconds > 253402300799)
        return 0;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const qint64 year = int(date.year());
    const qint64 month = unsigned(date.month());
    const qint64 dayOfMonth = unsigned(date.day());
    const qint64 ofDay = (time - day).count();
    // Written two digits at a time.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536"
        "37383940414243444546474849505152535455565758596061626364656667686970717273"
        "7475767778798081828384858687888990919293949596979899";
    const auto pair = [&out](qsizetype at, qint64 value) {
        out[at] = kPairs[2 * value];
        out[at + 1] = kPairs[2 * value + 1];
    };
    pair(0, year / 100);
    pair(2, year % 100);
    out[4] = '-';
    pair(5, month);
    out[7] = '-';
    pair(8, dayOfMonth);
    out[10] = 'T';
    pair(11, ofDay / 3600);
    out[13] = ':';
    pair(14, ofDay / 60 % 60);
    out[16] = ':';
    pair(17, ofDay % 60);
    out[19] = 'Z';
    return kDbTimeSize;
}

QDateTime DbConnection::fromDbTime(const QVariant& value) {
    if (value.isNull())
        return {};
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace brv
