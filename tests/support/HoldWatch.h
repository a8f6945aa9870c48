#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace brv::test {

// Ends the test program when what it watches runs longer than its limit: a window's thread held for good
// would otherwise leave the test waiting for good. The limit is for a hang, never a measure of speed.
class HoldWatch {
public:
    HoldWatch(std::string what, std::chrono::seconds limit)
        : m_watcher([this, what = std::move(what), limit] {
              std::unique_lock lock(m_mutex);
              if (m_ended.wait_for(lock, limit, [this] { return m_done; }))
                  return;
              std::fprintf(stderr, "held for more than %lld s: %s\n", static_cast<long long>(limit.count()),
                           what.c_str());
              std::_Exit(EXIT_FAILURE);
          }) {}
    ~HoldWatch() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_watcher.join();
    }
    HoldWatch(const HoldWatch&) = delete;
    HoldWatch& operator=(const HoldWatch&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watcher;
};

} // namespace brv::test
