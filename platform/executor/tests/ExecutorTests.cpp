/*
 * Checks that both executors keep the posting order, run tasks on the expected thread and bound or
 * drop what is left over. The ManualExecutor cases pump by hand; the Qt case runs a real event
 * loop.
 */
#include "platform/executor/ManualExecutor.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

using namespace qb::platform;

TEST(ManualExecutor, RunsInOrderWhenPumped)
{
    ManualExecutor executor;
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) executor.post([&order, i] { order.push_back(i); });
    });
    // Joining first means all three posts are queued before the checks, so the counts do not
    // depend on timing.
    worker.join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(executor.pendingCount(), 3u);
    EXPECT_EQ(executor.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(ManualExecutor, TasksPostedByTasksWaitForTheNextRound)
{
    ManualExecutor executor;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        executor.post(again);
    };
    executor.post(again);
    EXPECT_EQ(executor.runPending(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(executor.runUntilIdle(5), 5u);  // bounded even though it never goes idle
    // One run from runPending and five from runUntilIdle make six; the copy posted by the sixth is
    // still queued.
    EXPECT_EQ(runs, 6);
}

TEST(QtMainThreadExecutor, RunsOnTheMainThreadInOrder)
{
    int argc = 1;
    char name[] = "executor_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    std::vector<int> order;
    bool allOnMain = true;
    {
        QtMainThreadExecutor executor;
        std::thread worker([&] {
            for (int i = 0; i < 4; ++i)
                executor.post([&, i] {
                    allOnMain = allOnMain && QThread::currentThread() == app.thread();
                    order.push_back(i);
                    if (i == 3) app.quit();
                });
        });
        worker.join();
        EXPECT_TRUE(order.empty());
        // Ends the loop after five seconds if the last task never arrives, so that a failure shows
        // in the checks instead of hanging.
        QTimer::singleShot(5000, &app, [&] { app.quit(); });
        app.exec();
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_TRUE(allOnMain);

        // Tasks still queued when the executor goes are dropped.
        executor.post([&] { order.push_back(99); });
    }
    // Gives the dropped task a chance to run: if it had survived, order would hold five entries.
    QCoreApplication::processEvents();
    EXPECT_EQ(order.size(), 4u);
}
