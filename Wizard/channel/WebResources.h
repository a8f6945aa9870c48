#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>

namespace brv {

// The files from the web that the wizard's windows show (pictures, the service's style sheet): each is
// fetched once, in the background, with the limits of WebFetch; arrived() tells when one has come. All the
// files together hold at most MaxTotalBytes: a page that names many large files gets the first of them only.
class WebResources : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxTotalBytes = 32 * 1024 * 1024;

    explicit WebResources(QObject* parent = nullptr);

    // The file when it has arrived; otherwise empty, and its fetch is started unless it was asked for before.
    QByteArray get(const QUrl& url);
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

signals:
    void arrived(const QUrl& url);

private:
    QNetworkAccessManager m_network;
    QHash<QUrl, QByteArray> m_files;
    QSet<QUrl> m_asked;
    std::chrono::milliseconds m_deadline;
    // The bytes kept, and those the fetches under way may still bring.
    qint64 m_reserved = 0;
};

} // namespace brv
