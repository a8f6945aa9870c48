#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

namespace brv {

// Fetches a representative image from the web for its preview: only http and https addresses, at most
// MaxBytes, within the deadline. Events keep running while it waits.
class TokenImageFetch {
public:
    static constexpr qint64 MaxBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds Deadline{120'000};

    struct Result {
        QImage Image;
        // Why there is no image; empty on success.
        QString Error;
    };

    explicit TokenImageFetch(QNetworkAccessManager& network);
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    Result fetch(const QUrl& url);

private:
    QNetworkAccessManager& m_network;
    std::chrono::milliseconds m_deadline = Deadline;
    qint64 m_maxBytes = MaxBytes;
};

} // namespace brv
