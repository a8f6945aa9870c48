#pragma once

#include <chrono>
#include <functional>

namespace brv {

// The pause between two tries of a send the service did not take, so that a failing service is not asked
// again at once: 10 ms after the first failed try, twice as long after each further one, at most 250 ms. The
// 99 pauses of a send that fails 100 times come to about 24 s, less than the 30 s a program waits for its
// busy session wrapper before it closes the session.
//
// The program's events run during a pause, as during any wait for the service (its service operations wait
// their turn), and no processor is kept busy.
class RetryPause {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds First{10};
    static constexpr std::chrono::milliseconds Longest{250};

    // The pause after that many failed tries, counted from 1.
    static std::chrono::milliseconds after(int failedTries);
    // Pauses that long, or does what the installed override does.
    static void wait(std::chrono::milliseconds time);

    // Replaces how every pause of the process is taken, for as long as the object lives: tests step the tries
    // with it instead of waiting.
    class Override {
    public:
        explicit Override(Wait wait);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Wait m_previous;
    };
};

// Lets the program's events run for that long, without keeping a processor busy.
void LetEventsRun(std::chrono::milliseconds time);

} // namespace brv
