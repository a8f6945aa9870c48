#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;
class QWindow;

namespace brv {

// Holds a window while it is busy with a move (the next panel, or a folder's preparation under a window of
// its own): the keys that reach the window meanwhile are kept and typed into it once the move is over, in the
// order they came, so that what the user types ahead is neither lost nor taken by the control that happened
// to have the focus; clicks and a close are not taken, since the move decides what the window shows next.
class TypeAhead : public QObject {
    Q_OBJECT
public:
    // Keeps the keys from now on.
    explicit TypeAhead(QWidget& window);
    ~TypeAhead() override;

    // Stops keeping and types the kept keys into the window's focus control. A key whose press came before
    // the keeping began was meant for the control it went to: its release is not typed again.
    void typeIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();

    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
};

} // namespace brv
