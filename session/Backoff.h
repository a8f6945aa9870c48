#pragma once

#include <chrono>

namespace brv {

// The pause before the next try of a send that a program paces itself, as well-behaved clients of a web
// service pace theirs: about two seconds after the first failed try, twice as long after each further one up
// to half a minute, each drawn at random between half and the whole of that, so that programs that failed
// together do not all ask again together. A service that fails for five minutes hears about twenty tries.
// A refused connection is paced as any other failure: it is no reason to ask faster.
class Backoff {
public:
    static constexpr std::chrono::milliseconds First{2'000};
    static constexpr std::chrono::milliseconds Longest{32'000};

    // The pause after that many failed tries in a row, counted from 1, growing up to the longest pause given.
    static std::chrono::milliseconds after(int failedTries, std::chrono::milliseconds longest = Longest);
};

} // namespace brv
