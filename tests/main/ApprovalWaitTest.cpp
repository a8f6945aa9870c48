/*
 * Tests ApprovalWait: exec calls its probe again at the given interval until the probe returns
 * nonzero, which makes exec true, or until cancel, which makes it false.
 */
#include "ApprovalWait.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;

TEST(ApprovalWait, AsksAgainUntilApproved) {
    int probes = 0;
    // Probes 1 and 2 return 0 and probe 3 returns 1, so exactly three probes run.
    ApprovalWait wait([&] { return ++probes < 3 ? 0 : 1; }, 10ms);
    EXPECT_TRUE(wait.exec());
    EXPECT_EQ(probes, 3);
}

TEST(ApprovalWait, ACancelEndsTheWaitEvenDuringAProbe) {
    int probes = 0;
    ApprovalWait* self = nullptr;
    ApprovalWait wait(
        [&] {
            if (++probes == 2)
                self->cancel(); // the user cancels while the probe waits for its answer
            return 0;
        },
        10ms);
    self = &wait;
    EXPECT_FALSE(wait.exec());
    EXPECT_TRUE(wait.isCancelled());
    // The cancel inside probe 2 stops the loop, so no third probe is made.
    EXPECT_EQ(probes, 2);
}

TEST(ApprovalWait, EventsRunBetweenProbes) {
    bool ticked = false;
    QTimer::singleShot(20, [&] { ticked = true; });
    int probes = 0;
    // The timer can fire only if events run during the wait, so probes made before it fires return
    // 0 and do not count.
    ApprovalWait wait([&] { return ticked && ++probes > 0 ? 1 : 0; }, 5ms);
    EXPECT_TRUE(wait.exec());
    EXPECT_TRUE(ticked);
}
