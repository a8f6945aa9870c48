#include "SendSchedule.h"

#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;

// On a stepped clock: each change puts the send 5 s off, but never past 30 s after the oldest change not
// sent; a failed send is tried again after a pause that doubles, which no change brings sooner and a wake
// before it does not cut; a send that waited for the pace of openings counts as no failure.
TEST(SendSchedule, ChangesWaitUpToTheirBoundAndNeverBringARetrySooner) {
    std::chrono::milliseconds now{0};
    SendSchedule schedule;
    schedule.setClock([&] { return now; });
    EXPECT_EQ(schedule.changed(), 5s);
    now = 4s;
    EXPECT_EQ(schedule.changed(), 5s);
    now = 27s;
    EXPECT_EQ(schedule.changed(), 3s) << "30 s after the first change";
    now = 31s;
    EXPECT_EQ(schedule.changed(), 0s);

    schedule.begin();
    now = 32s;
    EXPECT_EQ(schedule.changed(), 5s) << "a change beside the send has a bound of its own";
    EXPECT_EQ(schedule.failed(), 1s);
    EXPECT_EQ(schedule.changed(), 1s) << "what the send carried is past its bound, but the retry comes first";
    now = 33s;
    schedule.begin();
    EXPECT_EQ(schedule.failed(), 2s);
    now = 34500ms;
    EXPECT_EQ(schedule.early(), 500ms);
    EXPECT_EQ(schedule.delay(10s), 500ms);

    now = 35s;
    schedule.begin();
    schedule.holdForPace();
    EXPECT_TRUE(schedule.heldForPace());
    EXPECT_EQ(schedule.early(), 0s) << "the pace alone holds it";
    schedule.releasePace();
    schedule.begin();
    EXPECT_EQ(schedule.failed(), 4s) << "the wait for the pace was no failure";

    now = 40s;
    schedule.begin();
    schedule.delivered();
    EXPECT_EQ(schedule.changed(), 5s);
    schedule.begin();
    EXPECT_EQ(schedule.failed(), 1s) << "a send that got through ends the pauses";
}
