#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <chrono>
#include <map>

struct sqlite3;

namespace brv {

// One connection to the shared database. Every connection runs in WAL mode with a busy timeout, so several
// processes can read and write at once; every statement takes its values as bound parameters.
class DbConnection {
public:
    enum class OpenMode {
        Existing, // a missing file is an error and is not created
        Create,   // a missing file is created empty
    };

    // How long a statement waits for a lock another connection holds before it fails.
    static constexpr std::chrono::milliseconds DefaultBusyTimeout{5000};

    explicit DbConnection(const QString& path, OpenMode mode = OpenMode::Existing);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    // The text of the last failure of this connection.
    const QString& lastError() const { return m_lastError; }
    // Whether the latest statement of this connection failed (a lock held past the busy timeout, a full
    // disk, a refused statement), as opposed to finding no row.
    bool lastFailed() const { return m_lastFailed; }
    // Failed statements since the connection opened: a caller that runs several statements compares the
    // count before and after to know whether all of them took effect.
    quint64 failureCount() const { return m_failures; }
    QSqlDatabase database() const;
    // Whether a transaction of this connection is open, which a step that must be whole joins rather than
    // beginning one of its own.
    bool inTransaction() const;
    // Changes how long the statements of this connection wait for a lock (DefaultBusyTimeout at the start):
    // a caller that must stay responsive waits in short steps of its own.
    void setBusyTimeout(std::chrono::milliseconds time);

    // Prepares the statement, binds the values in order ("?" placeholders) and runs it. A failed statement
    // leaves an inactive query, lastFailed() set and its text in lastError().
    QSqlQuery query(const QString& sql, const QVariantList& values = {});
    bool exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row; an invalid value when there is no row or the statement failed, which
    // lastFailed() tells apart.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // The same for a statement prepared once on this connection and run again and again, which spares each
    // run the parsing; the statement ends before the connection does.
    QSqlQuery prepared(const QString& sql);
    QVariant scalar(QSqlQuery& prepared);
    bool exec(QSqlQuery& prepared);
    // A statement that a timer runs again and again, prepared the first time it is asked for and kept by the
    // connection until it closes, then run with the values bound in order: a tick at rest parses nothing. The
    // caller reads its rows and then finishes it (or reads to the end), so that no read stays open between
    // ticks; a failed run leaves it inactive with lastFailed() set.
    QSqlQuery& kept(const QString& sql, const QVariantList& values = {});
    // The statements prepared so far by every connection of this process, a kept one once: what a tick at
    // rest costs the database shows here.
    static quint64 preparedInProcess();

    // A write transaction that takes the write lock at its start (BEGIN IMMEDIATE), so that a read followed
    // by a write cannot be refused half-way by another writer. Rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(DbConnection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool isActive() const { return m_active; }
        // False when the transaction did not start or its end was refused; nothing of it is then kept, and
        // lastError() holds the reason.
        bool commit();

    private:
        DbConnection& m_connection;
        bool m_active = false;
    };

    // Date and time columns hold ISO 8601 UTC text.
    static QString toDbTime(const QDateTime& time);
    // The text toDbTime gives for whole seconds since the epoch, written into out without a QDateTime: its
    // length, or 0 outside the years 1 to 9999, which have no such text (toDbTime gives a null string).
    static constexpr qsizetype kDbTimeSize = 20;
    static qsizetype toDbTime(qint64 seconds, char (&out)[kDbTimeSize]);
    static QDateTime fromDbTime(const QVariant& value);

    // Counts a failure found around the statements (a lock not had) as a failed statement, with its reason.
    void recordFailure(const QString& error);

private:
    friend class DbStatement;

    // The first column of the first row of a query that ran.
    QVariant firstValue(QSqlQuery& q);
    // SQLite's own handle under Qt's driver; null when the connection is not open.
    sqlite3* handle() const;

    // A kept statement whose prepare failed is prepared again when next asked for.
    struct Kept {
        QSqlQuery query;
        bool ready = false;
    };
    // Prepares on this connection and counts it; a failure is recorded.
    QSqlQuery prepare(const QString& sql, bool& ready, bool forwardOnly = false);
    static void countPrepare();

    QString m_name;
    QString m_path;
    QString m_lastError;
    std::map<QString, Kept> m_kept;
    quint64 m_failures = 0;
    bool m_lastFailed = false;
    bool m_open = false;
};

} // namespace brv
