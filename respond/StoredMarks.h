#pragma once

#include "MarkQueue.h"

#include <deque>

namespace brv {

class DbConnection;

// The responder's marks that wait for a session, kept in the shared database (table WaitingMarks) as well as
// in memory, so a responder that quits without a session, or is killed, leaves them to the next one, which
// sends each once. A mark that cannot be written still waits in memory.
class StoredMarks : public MarkQueue {
public:
    // Reads the marks an earlier responder left.
    explicit StoredMarks(DbConnection& db);

    bool empty() const override { return m_marks.empty(); }
    qsizetype size() const override { return qsizetype(m_marks.size()); }
    RequestMark front() const override { return m_marks.front().mark; }
    void push(const RequestMark& mark) override;
    void pop() override;

private:
    struct Stored {
        RequestMark mark;
        // 0 when it is not in the database.
        qint64 key = 0;
    };

    DbConnection& m_db;
    std::deque<Stored> m_marks;
};

} // namespace brv
