#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace brv {

// The time since the call on a steady clock, in milliseconds: what pauses and rests are measured by, where
// tests put a clock they step in its place.
inline std::function<std::chrono::milliseconds()> SteadyClock() {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return [started] { return std::chrono::milliseconds(started->elapsed()); };
}

} // namespace brv
