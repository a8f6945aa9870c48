#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <optional>

namespace brv {

// Gives a window the keyboard once, as it first comes on the screen, and never after the user chose a window
// meanwhile. A window manager carries out an activation request when it reads it, whatever the user did
// before: a busy program that asks once its window is mapped can take the keyboard from the window the user
// has just gone back to (a window manager lets a window take it from its own owner at any time). The X server
// orders focus changes by their time, so on X the claim carries the server's time of the moment the window is
// shown and the server refuses it when the focus moved later, by the user's click or the window manager's
// answer to it. It is made that way only while one of the program's windows has the keyboard, as the X
// conventions allow; else, and off X, the window manager is asked as usual once the window is exposed.
class KeyboardClaim : public QObject, public QAbstractNativeEventFilter {
public:
    // Made just before the window is shown; the window must have its native window already.
    explicit KeyboardClaim(QWindow& window);
    ~KeyboardClaim() override;
    KeyboardClaim(const KeyboardClaim&) = delete;
    KeyboardClaim& operator=(const KeyboardClaim&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_window;
    uint32_t m_id = 0;
    uint32_t m_stamp = 0;
    // The server's time of the claim, once the server has told it.
    std::optional<uint32_t> m_time;
    bool m_filtering = false;
    bool m_done = false;
};

} // namespace brv
