#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;
class QWindow;

namespace brv {

// Keeps the keys that reach a window while it is busy with a step that runs under a window of its own (a
// folder's preparation), and types them into the window once the step is over, in the order they came, so
// that what the user types ahead is neither lost nor taken by the control that happened to have the focus.
class TypeAhead : public QObject {
    Q_OBJECT
public:
    // Keeps the keys from now on.
    explicit TypeAhead(QWidget& window);
    ~TypeAhead() override;

    // Stops keeping and types the kept keys into the window's focus control.
    void typeIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();

    QPointer<QWindow> m_window;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
};

} // namespace brv
