#pragma once

#include "brvlog_export.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace brv {

class DbConnection;

// Appends recorded errors to the table ErrorLog of the shared database. A repeat of the newest row only
// advances that row's count and date, and the table is cut back once it holds more than 250 rows. The log is
// best effort: no member ever raises or reports a failure, and a missing database is never created.
// Expected use: Init, OpenLog, set Source, one WriteError, then release the object.
class BRVLOG_EXPORT cLog {
public:
    cLog();
    ~cLog();
    cLog(const cLog&) = delete;
    cLog& operator=(const cLog&) = delete;

    // Opens a connection to the shared database of the work folders, if the database exists.
    void Init();
    // Creates the table ErrorLog when the database lacks it.
    void OpenLog();
    // Stores the description as Excerpt gives it.
    void WriteError(qint32 code, const QString& name, const QString& description);

    // What is kept of a description: the text itself up to ExcerptLength characters; of a longer one, such as
    // a whole failed reply, its start and its length, so that no record grows with what a service sends.
    static QString Excerpt(const QString& description);
    static constexpr qsizetype ExcerptLength = 4096;
    // The most that Excerpt adds after the start it keeps.
    static constexpr qsizetype ExcerptTailLength = 48;

    // The number of the component that records the errors (a LogSource).
    qint32 Source = 0;

private:
    std::unique_ptr<DbConnection> m_connection;
};

} // namespace brv
