#include "OperationQueue.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace brv;

// Work asked for while an operation runs waits for it, in order, and work asked for by waiting work queues
// behind what was already waiting.
TEST(OperationQueue, WaitingWorkRunsInOrderOnceTheOperationEnds) {
    OperationQueue queue;
    QStringList ran;
    {
        const OperationQueue::Scope tick(queue);
        queue.run([&] {
            ran << "start";
            queue.run([&] { ran << "asked by start"; });
            EXPECT_TRUE(queue.isBusy());
        });
        queue.run([&] { ran << "quit"; });
        EXPECT_TRUE(ran.isEmpty());
    }
    EXPECT_EQ(ran, QStringList({"start", "quit", "asked by start"}));
    EXPECT_FALSE(queue.isBusy());
    queue.run([&] { ran << "idle"; });
    EXPECT_EQ(ran.last(), "idle");
}
