#include "StoredMarks.h"

#include "store/Database.h"
#include "store/DbConnection.h"

namespace brv {

StoredMarks::StoredMarks(DbConnection& db) : m_db(db) {
    // A database whose upgrade came before this table gets it now.
    EnsureTable(m_db, DbTable::WaitingMarks);
    QSqlQuery rows = m_db.query(QStringLiteral(
        "select [key], [command], [requestkey], [errorcode] from waitingmarks order by [key]"));
    while (rows.next())
        m_marks.push_back({{GatewayCommand(rows.value(1).toInt()), rows.value(2).toInt(),
                            RequestErrorCode(rows.value(3).toInt())},
                           rows.value(0).toLongLong()});
}

void StoredMarks::push(const RequestMark& mark) {
    QSqlQuery insert = m_db.query(
        QStringLiteral("insert into waitingmarks ([command], [requestkey], [errorcode]) values (?, ?, ?)"),
        {int(mark.Command), mark.RequestKey, int(mark.ErrorCode)});
    m_marks.push_back({mark, insert.isActive() ? insert.lastInsertId().toLongLong() : 0});
}

// A responder killed between the service's answer and this delete sends the mark once more: the bound.
void StoredMarks::pop() {
    if (const qint64 key = m_marks.front().key; key != 0)
        m_db.exec(QStringLiteral("delete from waitingmarks where [key]=?"), {key});
    m_marks.pop_front();
}

} // namespace brv
