/*
 * Checks the thread pool, the serial queue that runs on top of an executor, and the row-band
 * helper by their visible effects. The tests with real threads put the object under test in an
 * inner scope where its destructor must finish the posted work; results are read after that scope
 * closes. One test replaces the pool with a ManualExecutor, so that drains run when the test says
 * so and can be counted.
 */
#include "platform/executor/ManualExecutor.h"
#include "platform/taskqueue/RowBands.h"
#include "platform/taskqueue/SerialQueue.h"
#include "platform/taskqueue/TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qb::platform;
using namespace std::chrono_literals;

TEST(TaskPool, RunsTasksSideBySide)
{
    TaskPool pool(2);
    EXPECT_EQ(pool.threadCount(), 2u);
    // Each task waits for the other: both finish only if they run at once.
    std::latch both(2);
    std::promise<void> first, second;
    pool.post([&] { both.arrive_and_wait(); first.set_value(); });
    pool.post([&] { both.arrive_and_wait(); second.set_value(); });
    EXPECT_EQ(first.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(second.get_future().wait_for(30s), std::future_status::ready);
}

TEST(TaskPool, DestructionRunsEveryQueuedTask)
{
    std::atomic<int> runs{0};
    {
        TaskPool pool(1);
        std::promise<void> release;
        // The promise is destroyed before the pool, being declared after it. The gate task
        // therefore captures its own copy of the shared future, which keeps the shared state
        // alive.
        auto gate = release.get_future().share();
        pool.post([gate] { gate.wait(); });
        // The pool's one thread is held at the gate, so these posts pile up behind it instead of
        // running as they arrive.
        for (int i = 0; i < 50; ++i) pool.post([&] { ++runs; });
        pool.post([&] { runs += 100; }, 3);  // one task queued three times
        pool.post(nullptr);  // ignored
        pool.post(nullptr, 2);
        release.set_value();
    }
    // 50 single runs plus 3 × 100 from the repeated task; the null posts add nothing.
    EXPECT_EQ(runs.load(), 350);
}

TEST(SerialQueue, RunsOneAtATimeInPostingOrder)
{
    TaskPool pool(4);
    // A plain vector with no lock: the pushes are sound because the queue runs one task at a time.
    std::vector<int> order;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue(pool);
        for (int i = 0; i < 200; ++i) {
            queue.post([&, i] {
                // The count includes this task, so a value above 1 means another task is inside at
                // the same moment.
                if (++inFlight > 1) overlapped = true;
                order.push_back(i);
                // Gives the other pool threads a chance to step in while the count is still
                // raised.
                std::this_thread::yield();
                --inFlight;
            });
        }
    }  // waits for all of them
    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, KeepsEachPostersOrderAcrossThreads)
{
    TaskPool pool(3);
    constexpr int kPosters = 4, kEach = 100;
    std::vector<std::vector<int>> seen(kPosters);
    {
        SerialQueue queue(pool);
        // Declared after the queue, so the threads are joined first; the queue's destructor then
        // waits for work that is fully posted.
        std::vector<std::jthread> posters;
        for (int p = 0; p < kPosters; ++p)
            posters.emplace_back([&, p] {
                // How the posters interleave is not fixed, so each one's numbers go to a vector of
                // their own and just that order is checked.
                for (int i = 0; i < kEach; ++i) queue.post([&, p, i] { seen[p].push_back(i); });
            });
    }
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(s[i], i);
    }
}

TEST(SerialQueue, HoldsNoPoolTaskWhileIdleAndOneWhileBusy)
{
    ManualExecutor pool;
    SerialQueue queue(pool);
    std::vector<int> order;
    // Task 3 is posted while task 1 runs, when task 2 is already queued, so it lands behind 2.
    queue.post([&] { order.push_back(1); queue.post([&] { order.push_back(3); }); });
    queue.post([&] { order.push_back(2); });
    EXPECT_EQ(pool.pendingCount(), 1u);  // one drain for both
    EXPECT_EQ(pool.runUntilIdle(), 1u);  // the task posted while draining joins the same drain
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pool.pendingCount(), 0u);
    queue.post([&] { order.push_back(4); });
    // The first drain has ended, so this post has to hand the pool a new one.
    EXPECT_EQ(pool.runUntilIdle(), 1u);
    EXPECT_EQ(order.back(), 4);
}

TEST(RowBands, EveryRowOnceAndAFailingBandRethrownAfterTheRest)
{
    for (int rows : {1, 15, 16, 17, 1000}) {
        // Atomic because bands may run on different threads; a count other than 1 shows an overlap
        // or a missed row.
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
        qb::platform::forEachRowBand(rows, [&](int first, int end) {
            for (int y = first; y < end; ++y) ++seen[std::size_t(y)];
        });
        for (int y = 0; y < rows; ++y) EXPECT_EQ(seen[std::size_t(y)], 1) << rows << " rows, row " << y;
    }
    // The band holding row 0 throws: the call still waits for every other band, then throws.
    constexpr int kRows = 1000;
    std::vector<std::atomic<int>> seen(kRows);
    EXPECT_THROW(qb::platform::forEachRowBand(kRows,
                                              [&](int first, int end) {
                                                  // Thrown before any row is counted, so the failed
                                                  // band's rows stay at 0.
                                                  if (first == 0) throw std::runtime_error("band failed");
                                                  // Keeps the other bands busy after the failure, so a
                                                  // call that returned early would leave rows
                                                  // uncounted.
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                  for (int y = first; y < end; ++y) ++seen[std::size_t(y)];
                                              }),
                 std::runtime_error);
    int covered = 0;
    for (auto& s : seen) covered += s;
    // The leading zeros measure the failed band: if it held 100 rows, the other 900 must all be
    // counted.
    int firstBand = 0;
    while (firstBand < kRows && seen[std::size_t(firstBand)] == 0) ++firstBand;
    EXPECT_GT(firstBand, 0);
    EXPECT_EQ(covered, kRows - firstBand) << "every band but the failed one ran to its end";
}
