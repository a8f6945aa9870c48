#pragma once

#include "TestGateway.h"

#include <functional>
#include <gtest/gtest.h>

namespace brv::test {

// The session openings the gateway heard in each of three minutes, the given second run 60 times a minute
// (it steps the clock a second on).
inline QList<qsizetype> OpeningsInThreeMinutes(const TestGateway& gateway,
                                               const std::function<void()>& second) {
    QList<qsizetype> perMinute;
    for (int minute = 0; minute < 3; ++minute) {
        const qsizetype before = gateway.requestsFor(100).size();
        for (int tick = 0; tick < 60; ++tick)
            second();
        perMinute << gateway.requestsFor(100).size() - before;
    }
    return perMinute;
}

// At most that many openings in the first of three minutes, and that many in each of the two after it.
inline void ExpectOpeningsAMinute(const QList<qsizetype>& perMinute, qsizetype first, qsizetype later) {
    SCOPED_TRACE(::testing::PrintToString(perMinute));
    ASSERT_EQ(perMinute.size(), 3);
    EXPECT_LE(perMinute[0], first);
    EXPECT_LE(perMinute[1], later);
    EXPECT_LE(perMinute[2], later);
}

// A program paced as after failed openings asks a few times a minute: Backoff's pauses after each failed
// opening are 1-2 s, then twice as long each time up to 16-32 s.
inline void ExpectAFewOpeningsAMinute(const QList<qsizetype>& perMinute) {
    ExpectOpeningsAMinute(perMinute, 7, 4);
}

} // namespace brv::test
