#include "OpeningPace.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;

// A pause is waited for on a timer that may fire up to 5 % early: the wait for the turn goes on until the
// pause is over, and no longer, after each failed opening up to the longest pauses.
TEST(OpeningPace, AWaitForTheTurnLeavesThePauseOverThoughTheTimerFiresEarly) {
    std::chrono::milliseconds now{0};
    OpeningPace pace;
    pace.setClock([&] { return now; });
    pace.setWait([&](std::chrono::milliseconds time) { now += std::max(1ms, time * 95 / 100); });
    for (int failures = 1; failures <= 8; ++failures) {
        SCOPED_TRACE(failures);
        pace.failed();
        const std::chrono::milliseconds pause = pace.wait();
        const std::chrono::milliseconds from = now;
        EXPECT_TRUE(pace.waitUntil(now + pause));
        EXPECT_EQ(pace.wait(), 0ms);
        EXPECT_EQ(now - from, pause);
    }
}
