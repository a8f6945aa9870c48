#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace brv {

// Fetches one small file of the web (a style sheet, a picture) for a window without holding it up: only http
// and https addresses, at most MaxBytes, within the deadline. The answer always comes later, with finished();
// a slow or absent service only means an answer without bytes.
class WebFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds Deadline{120'000};

    struct Result {
        QUrl Address;
        QByteArray Bytes;
        // Why there are no bytes; empty on success.
        QString Error;
        // Whether it failed for having more bytes than it was allowed.
        bool TooLarge = false;
    };

    explicit WebFetch(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~WebFetch() override;
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    // The bytes of the file come so far.
    qint64 received() const { return m_bytes.size(); }
    // The length the answer's head gave the file; -1 until it came, or when it gave none.
    qint64 announced() const;

    // One fetch at a time: a second start gives up the first without an answer.
    void start(const QUrl& url);

    static bool IsWebAddress(const QUrl& url);

signals:
    // More of the file's bytes came.
    void progressed();
    void finished(const brv::WebFetch::Result& result);

private:
    void stop();
    void fail(const QString& error, bool tooLarge = false);
    void failTooLarge();
    void done();

    QNetworkAccessManager& m_network;
    std::chrono::milliseconds m_deadline = Deadline;
    qint64 m_maxBytes = MaxBytes;
    // Gone with its manager, should that go first.
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QByteArray m_bytes;
    QTimer m_timer;
};

} // namespace brv
