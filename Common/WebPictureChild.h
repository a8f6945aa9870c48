#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QQueue>
#include <QUrl>

namespace brv {

class HelperSession;

// Decodes the pictures of one document from the web in the page helper (the one PageTrialChild starts), one
// at a time and without waiting for it, so a picture that holds its decoder for long, or swells it, costs
// that process only. The pictures together may have at most `allowedPixels` as they came. A picture that
// cannot be read, is past the allowance, runs over the deadline or ends its helper gives a null image; its
// helper is ended and the next picture gets a new one. Used on one thread.
class WebPictureChild : public QObject {
    Q_OBJECT
public:
    // The wall-clock time one picture may take in the helper.
    static constexpr int kDeadlineMs = 1000;

    explicit WebPictureChild(qint64 allowedPixels, QObject* parent = nullptr);

    // Asks for a picture's file to be decoded; decoded() follows.
    void decode(const QUrl& name, const QByteArray& file);

signals:
    void decoded(const QUrl& name, const QImage& picture);

private:
    struct Waiting {
        QUrl Name;
        QByteArray File;
    };

    void next();
    void finish(const QImage& picture);

    HelperSession* m_helper;
    qint64 m_allowedPixels;
    QQueue<Waiting> m_waiting;
    QUrl m_onTrial;
};

} // namespace brv
