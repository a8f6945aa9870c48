#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace brv {

// One connection to the shared database. Every connection runs in WAL mode with a busy timeout, so several
// processes can read and write at once; every statement takes its values as bound parameters.
class DbConnection {
public:
    enum class OpenMode {
        Existing, // a missing file is an error and is not created
        Create,   // a missing file is created empty
    };

    explicit DbConnection(const QString& path, OpenMode mode = OpenMode::Existing);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    // The text of the last failure of this connection.
    const QString& lastError() const { return m_lastError; }
    QSqlDatabase database() const;

    // Prepares the statement, binds the values in order ("?" placeholders) and runs it. A failed statement
    // leaves an inactive query and its text in lastError().
    QSqlQuery query(const QString& sql, const QVariantList& values = {});
    bool exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row; an invalid value when there is no row or the statement failed.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    // A write transaction that takes the write lock at its start (BEGIN IMMEDIATE), so that a read followed
    // by a write cannot be refused half-way by another writer. Rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(DbConnection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool isActive() const { return m_active; }
        bool commit();

    private:
        DbConnection& m_connection;
        bool m_active = false;
    };

    // Date and time columns hold ISO 8601 UTC text.
    static QString toDbTime(const QDateTime& time);
    static QDateTime fromDbTime(const QVariant& value);

private:
    QString m_name;
    QString m_path;
    QString m_lastError;
    bool m_open = false;
};

} // namespace brv
