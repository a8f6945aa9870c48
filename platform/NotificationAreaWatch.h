#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QTimer;

namespace brv {

// Hears at once what the X server tells the program when a notification area may have come or gone: a
// notification area announces itself to every program on the screen, and its window's end reaches the
// programs that use it. Qt follows both, but tells no application. Elsewhere it hears nothing.
class NotificationAreaWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit NotificationAreaWatch(QObject* parent = nullptr);
    ~NotificationAreaWatch() override;
    NotificationAreaWatch(const NotificationAreaWatch&) = delete;
    NotificationAreaWatch& operator=(const NotificationAreaWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // Once Qt has taken in what the server said, so whoever asks Qt then gets the news.
    void mayHaveChanged();

private:
    QTimer* m_soon;
    quint32 m_root = 0;
};

} // namespace brv
