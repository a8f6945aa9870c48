#pragma once

#include "pages/WebFiles.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrl>
#include <chrono>

namespace brv {

// The files from the web that the wizard's windows show (pictures, the service's style sheet): each is
// fetched once, in the background, with the limits of WebFetch. All the files together hold at most
// MaxTotalBytes: a page that names many large files gets the first of them only.
class WebResources : public WebFiles {
    Q_OBJECT
public:
    static constexpr qint64 MaxTotalBytes = 32 * 1024 * 1024;

    explicit WebResources(QObject* parent = nullptr);

    QByteArray get(const QUrl& url) override;
    bool coming(const QUrl& url) const override { return m_coming.contains(url); }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

private:
    QNetworkAccessManager m_network;
    QHash<QUrl, QByteArray> m_files;
    // Asked for, and whether still on the way; a file that failed is not asked for again while the window
    // is open.
    QSet<QUrl> m_asked;
    QSet<QUrl> m_coming;
    std::chrono::milliseconds m_deadline;
    // The bytes kept, and those the fetches under way may still bring.
    qint64 m_reserved = 0;
};

} // namespace brv
