#pragma once

#include <QObject>

class QSocketNotifier;

namespace brv {

// The desktop session ending, a logout or kill's default signal (SIGTERM, SIGHUP, SIGINT) turned into a
// signal of the event loop, so a program can end in order instead of being cut off. One per process.
class EndRequest : public QObject {
    Q_OBJECT
public:
    explicit EndRequest(QObject* parent = nullptr);
    ~EndRequest() override;

Q_SIGNALS:
    void requested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace brv
