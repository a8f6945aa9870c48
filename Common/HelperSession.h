#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <functional>

namespace brv {

// One helper program run beside a window and asked one request at a time, without waiting for it: started
// with the first request and kept for the next. The helper tells it is ready with a word of its own, then
// answers each request with its length first, as requests go. One that runs over the deadline, crashes, runs
// out of memory or answers out of turn or at length is ended; the next request starts it again. Used on one
// thread.
class HelperSession : public QObject {
    Q_OBJECT
public:
    // The wall-clock time the helper may take to get ready.
    static constexpr int kStartDeadlineMs = 15000;

    HelperSession(std::function<QString()> program, quint32 ready, qsizetype maxAnswerBytes,
                  QObject* parent = nullptr);
    ~HelperSession() override;

    bool busy() const { return m_busy; }
    // Sends a request with its length first; answered() or failed() follows, never both.
    void send(const QByteArray& framed, int deadlineMs);
    // Ends the helper, as for an answer its asker found at fault; nothing follows.
    void end();

signals:
    // The answer, without its length.
    void answered(const QByteArray& answer);
    // Whether the helper had the request: not when it never got ready for it.
    void failed(bool tried);

private:
    void start();
    void write();
    void readAnswer();
    void fail();

    const std::function<QString()> m_program;
    const quint32 m_readyWord;
    const qsizetype m_maxAnswerBytes;
    QProcess* m_process = nullptr;
    bool m_ready = false;
    bool m_busy = false;
    bool m_answering = false;
    QByteArray m_request;
    int m_deadlineMs = 0;
    QByteArray m_answer;
    QTimer m_deadline;
};

} // namespace brv
