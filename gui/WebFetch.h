#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace brv {

// Fetches one small resource of the service's web site (a style sheet, say) in the background: only http and
// https addresses, at most a size, within a deadline. Nobody waits for it: the answer arrives as a signal,
// and a slow or absent service only means that nothing arrives. A new fetch, or the object's end, drops the
// one under way.
class WebFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 DefaultMaxBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds DefaultDeadline{20'000};

    explicit WebFetch(QObject* parent = nullptr);
    ~WebFetch() override;

    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    // False, with nothing fetched, when the address is not an http or https address.
    bool get(const QUrl& url);
    bool isRunning() const { return m_reply != nullptr; }

    static bool isWebAddress(const QUrl& url);

Q_SIGNALS:
    void fetched(const QByteArray& body);
    void failed(const QString& reason);

private:
    void received();
    void finished();
    void fail(const QString& reason);
    void drop();

    QNetworkAccessManager* m_network;
    QTimer* m_timer;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    qint64 m_maxBytes = DefaultMaxBytes;
    std::chrono::milliseconds m_deadline = DefaultDeadline;
};

} // namespace brv
