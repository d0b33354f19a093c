/*
 * Checks TSerialExecutor from the poster's side: order and thread of the tasks, the limit on how
 * far posting runs ahead, and the three ways to wait, finish(), drain() and the destructor. Tasks
 * write into locals captured by reference, so each test waits for them before it checks the
 * results.
 */
#include "scraping/TSerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(TSerialExecutorTest, RunsEveryTaskInOrderOnOneOtherThread) {
    // Plain vectors suffice because one worker does all the appending and the test reads them only
    // after finish().
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        TSerialExecutor executor(3);
        for (int task = 0; task < 1000; ++task) {
            executor.post([&, task] {
                order.push_back(task);
                threads.push_back(std::this_thread::get_id());
            });
        }
        executor.finish();
        // Fatal on purpose: the loop below indexes up to 999 and must not run on a shorter vector.
        ASSERT_EQ(order.size(), 1000u) << "finish() runs what is left";
    }
    for (int task = 0; task < 1000; ++task) {
        EXPECT_EQ(order[static_cast<std::size_t>(task)], task);
    }
    for (const std::thread::id thread : threads) {
        EXPECT_EQ(thread, threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// The poster is held back, not the tasks dropped: the tasks are slow on
// purpose, so an unbounded queue would let the poster run far ahead.
TEST(TSerialExecutorTest, ThePosterStaysAtMostCapacityTasksAhead) {
    constexpr std::size_t kCapacity = 4;
    std::atomic<std::size_t> posted{0};
    std::atomic<std::size_t> mostAhead{0};
    TSerialExecutor executor(kCapacity);
    for (std::size_t task = 0; task < 40; ++task) {
        executor.post([&, task] {
            // This task and those behind it are all the poster may have out.
            const std::size_t ahead = posted.load() - task;
            mostAhead = std::max(mostAhead.load(), ahead);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        // Counted after post() returns, so a task may start before it is counted itself. All
        // earlier ones are counted by then, so the subtraction cannot wrap: task 5 with 8 posted
        // sees 3.
        ++posted;
    }
    executor.finish();
    EXPECT_LE(mostAhead.load(), kCapacity);
    // Tasks run inside post() would see 0 here and pass the upper bound alone.
    EXPECT_GE(mostAhead.load(), 2u) << "the poster did run ahead of the tasks";
}

TEST(TSerialExecutorTest, DrainWaitsForEveryTaskPostedSoFar) {
    std::atomic<int> done{0};
    TSerialExecutor executor(8);
    for (int round = 1; round <= 5; ++round) {
        for (int task = 0; task < 6; ++task) {
            executor.post([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            });
        }
        // Six tasks fit into the capacity of 8, so the waiting is left to drain(). The next round
        // posts to the same executor again.
        executor.drain();
        EXPECT_EQ(done.load(), round * 6);
    }
}

TEST(TSerialExecutorTest, TheDestructorRunsWhatIsLeft) {
    std::atomic<int> done{0};
    {
        // No finish() or drain() here; done is declared outside the block so that it outlives the
        // executor.
        TSerialExecutor executor(2);
        for (int task = 0; task < 10; ++task) {
            executor.post([&] { ++done; });
        }
    }
    EXPECT_EQ(done.load(), 10);
}

}  // namespace
