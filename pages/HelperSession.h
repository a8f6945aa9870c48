#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <functional>

namespace brv {

// One helper program run beside a window and asked one request at a time, without waiting for it: started
// with the first request and kept for the next. The helper tells it is ready with a word of its own, then
// answers each request with its length first, as requests go. The helper bounds its own work by its
// processor time; the wall-clock time a request may take is only a backstop for a helper that is lost, and
// an answer that came before it counts however long this thread was held. A helper that passes the backstop,
// crashes, runs out of memory or answers out of turn or at length is ended; the next request starts it
// again. Used on one thread.
class HelperSession : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        // The helper did not start, or never said it was ready: it had nothing to do with the request.
        NeverReady,
        // It ended, or answered what it may not, with the request.
        Ended,
        // It had the request and did not answer within the backstop.
        OverTime,
    };
    Q_ENUM(Failure)

    // The wall-clock time the helper may take to get ready.
    static constexpr std::chrono::milliseconds kStartBackstop{60'000};

    HelperSession(std::function<QString()> program, quint32 ready, qsizetype maxAnswerBytes,
                  QObject* parent = nullptr);
    ~HelperSession() override;

    bool busy() const { return m_busy; }
    // Sends a request with its length first; answered() or failed() follows, never both.
    void send(const QByteArray& framed, std::chrono::milliseconds backstop);
    // Ends the helper, as for an answer its asker found at fault; nothing follows.
    void end();

signals:
    // The answer, without its length.
    void answered(const QByteArray& answer);
    void failed(HelperSession::Failure failure);

private:
    void start();
    void write();
    void written();
    void readAnswer();
    void ended(int code, QProcess::ExitStatus status);
    void backstopPassed();
    void fail(Failure failure);
    void dropProcess();

    const std::function<QString()> m_program;
    const quint32 m_readyWord;
    const qsizetype m_maxAnswerBytes;
    QProcess* m_process = nullptr;
    bool m_ready = false;
    bool m_busy = false;
    bool m_answering = false;
    // The request still to write, and the one written last.
    QByteArray m_request;
    QByteArray m_sent;
    bool m_sentAgain = false;
    // Whether the helper has the whole request.
    bool m_delivered = false;
    std::chrono::milliseconds m_backstop{0};
    QByteArray m_answer;
    QTimer m_deadline;
};

} // namespace brv
