#include "cLog.h"

#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDateTime>
#include <exception>

namespace brv {

namespace {

constexpr qint64 kMaxRows = 250;

// Removes leading and trailing blanks only, as the stored names always were.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// A null text would be stored as Null, which never equals anything, so an empty text goes in as "".
QString storedText(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

bool sameNumber(const QVariant& stored, qint32 value) {
    bool ok = false;
    const qlonglong number = stored.toLongLong(&ok);
    return !stored.isNull() && ok && number == value;
}

bool sameText(const QVariant& stored, const QString& value) {
    return !stored.isNull() && stored.toString() == value;
}

// Advances the count and date of the newest row when the error repeats it; false when it does not.
bool advanceNewestRow(DbConnection& db, qint32 source, qint32 code, const QString& name,
                      const QString& description) {
    QSqlQuery newest = db.query(QStringLiteral("SELECT [key], [source], [name], [code], [description] "
                                               "FROM ErrorLog ORDER BY [key] DESC LIMIT 1"));
    if (!newest.next())
        return false;
    // The stored name was trimmed, so a name passed with surrounding blanks never repeats a row.
    const bool repeat = sameNumber(newest.value(1), source) && sameText(newest.value(2), name) &&
                        sameNumber(newest.value(3), code) && sameText(newest.value(4), description);
    if (!repeat)
        return false;
    const QVariant key = newest.value(0);
    newest.finish();
    db.exec(
        QStringLiteral("UPDATE ErrorLog SET [count] = CASE WHEN [count] IS NULL THEN 1 ELSE [count] + 1 END, "
                       "[date] = ? WHERE [key] = ?"),
        {DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), key});
    return true;
}

void addRow(DbConnection& db, qint32 source, qint32 code, const QString& name, const QString& description) {
    db.exec(QStringLiteral("INSERT INTO ErrorLog ([date], [count], [source], [name], [code], [description]) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), 1, source, storedText(trimBlanks(name)),
             code, storedText(description)});
}

// Past 250 rows the 99 oldest go: every row below the 100th smallest key.
void cutBack(DbConnection& db) {
    if (db.scalar(QStringLiteral("SELECT count([key]) FROM ErrorLog")).toLongLong() <= kMaxRows)
        return;
    db.exec(QStringLiteral("DELETE FROM ErrorLog WHERE [key] < "
                           "(SELECT [key] FROM ErrorLog ORDER BY [key] ASC LIMIT 1 OFFSET 99)"));
}

} // namespace

cLog::cLog() = default;

cLog::~cLog() = default;

void cLog::Init() {
    QString publicPath;
    try {
        publicPath = cWorkFolder().PublicPath();
    } catch (const std::exception&) {
        // Without its work folders the program has no database to write to.
        return;
    }
    // The connection refuses a missing file rather than creating an empty database.
    m_connection = std::make_unique<DbConnection>(DatabasePath(publicPath));
}

void cLog::OpenLog() {
    if (!m_connection || !m_connection->isOpen())
        return;
    if (!TableExists(*m_connection, QStringLiteral("ErrorLog")))
        m_connection->exec(CreateTableStatement(DbTable::ErrorLog));
}

void cLog::WriteError(qint32 code, const QString& name, const QString& fullDescription) {
    if (!m_connection || !m_connection->isOpen())
        return;
    DbConnection& db = *m_connection;
    const QString description = Excerpt(fullDescription);
    // The repeat test, the write and the cut-back are one step, so two processes recording at once neither
    // add two rows for one repeat nor cut back twice. A database locked past the busy timeout is skipped.
    DbConnection::Transaction transaction(db);
    if (!transaction.isActive())
        return;
    if (!advanceNewestRow(db, Source, code, name, description))
        addRow(db, Source, code, name, description);
    cutBack(db);
    transaction.commit();
}

QString cLog::Excerpt(const QString& description) {
    if (description.size() <= ExcerptLength)
        return description;
    // An error record keeps its excerpt and the log keeps it again: cut once more, it would give its own
    // length in place of the reply's.
    const QStringView tail = QStringView(description).sliced(ExcerptLength);
    if (tail.size() <= ExcerptTailLength && tail.startsWith(QLatin1StringView(" [... ")) &&
        tail.endsWith(QLatin1StringView(" characters in all]")))
        return description;
    return description.left(ExcerptLength) +
           QStringLiteral(" [... %1 characters in all]").arg(description.size());
}

} // namespace brv
