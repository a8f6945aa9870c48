#pragma once

#include "GatewayProtocol.h"

#include <QtGlobal>
#include <deque>

namespace brv {

// A mark of one of the service's requests, or its refusal with a reason, as the service is to hear it.
struct RequestMark {
    GatewayCommand Command = GatewayCommand::MarkRequestDead;
    qint32 RequestKey = 0;
    // The reason of a refusal (SendRequestError); unused by the other marks.
    RequestErrorCode ErrorCode = RequestErrorCode::ReqErrNotFound;

    bool operator==(const RequestMark&) const = default;
};

// The marks that wait for a session, oldest first. A program that must tell the service every mark even
// across its own end keeps them where they outlive it.
class MarkQueue {
public:
    virtual ~MarkQueue() = default;
    virtual bool empty() const = 0;
    virtual qsizetype size() const = 0;
    virtual RequestMark front() const = 0;
    virtual void push(const RequestMark& mark) = 0;
    // The oldest mark was heard: it never goes again.
    virtual void pop() = 0;
};

// Marks that wait as long as the program runs.
class MemoryMarkQueue : public MarkQueue {
public:
    bool empty() const override { return m_marks.empty(); }
    qsizetype size() const override { return qsizetype(m_marks.size()); }
    RequestMark front() const override { return m_marks.front(); }
    void push(const RequestMark& mark) override { m_marks.push_back(mark); }
    void pop() override { m_marks.pop_front(); }

private:
    std::deque<RequestMark> m_marks;
};

} // namespace brv
