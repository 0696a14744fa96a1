/*
 * Exercises the start, pump and stop cycle of the async manager with a worker that only counts how
 * often it is woken for work. Each pumped unit should give one pass, so the tests compare the
 * counter with the number of units pumped.
 */
#include "engine/foundation/QBMediaPlayerAsyncManager.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace std::chrono_literals;

namespace {

struct CountingData : QBMediaPlayerAsyncManagerMainThreadData {
    std::atomic<int> passes{0};
};

// A stage whose worker counts its passes.
class CountingStage : public QBMediaPlayerAsyncManager {
public:
    // Joins here, while the derived object still exists. After an explicit stop the call has no
    // worker to end, and its status is ignored.
    ~CountingStage() override { ShutDownAsync(true); }
    unsigned StartUpAsync() override
    {
        // The data is created once and reused on a restart, so the pass count runs on across
        // restarts.
        if (!GetThreadData()) SetThreadData(new CountingData);
        return QBMediaPlayerAsyncManager::StartUpAsync(&Worker);
    }
    // Needs an earlier StartUpAsync, as the thread data does not exist before it.
    int Passes() { return static_cast<CountingData*>(GetThreadData())->passes.load(); }
    bool WaitForPasses(int n)
    {
        // Generous: a loaded machine may take a while to schedule the worker.
        for (int i = 0; i < 20000 && Passes() < n; ++i) std::this_thread::sleep_for(1ms);
        // Tests for equality, so one pass too many fails just like a timeout.
        return Passes() == n;
    }

private:
    static void* Worker(void* arg)
    {
        auto* data = static_cast<CountingData*>(arg);
        for (;;) {
            data->WaitForWork();
            // Checked after the wake-up and before counting, because stopping wakes the worker
            // too.
            if (!data->IsRunning()) break;
            ++data->passes;
        }
        return nullptr;
    }
};

}  // namespace

TEST(AsyncManager, ThreadDataNamesItsSemaphoreWithSixteenNonZeroBytes)
{
    for (int i = 0; i < 50; ++i) {
        QBMediaPlayerAsyncManagerMainThreadData data;
        ASSERT_TRUE(data.IsValid());
        // A zero among the first 16 bytes would end the name early when it is read as a C string;
        // byte 16 is the terminator.
        for (int k = 0; k < 16; ++k) ASSERT_NE(data.SemaphoreName()[k], 0);
        EXPECT_EQ(data.SemaphoreName()[16], 0);
    }
}

TEST(AsyncManager, StartPumpStop)
{
    CountingStage stage;
    // Pumping nothing succeeds even without a worker, while a real count is refused.
    EXPECT_EQ(stage.Pump(0), Success);
    EXPECT_EQ(stage.Pump(3), WorkerNotRunning);
    EXPECT_EQ(stage.ShutDownAsync(true), WorkerNotRunning);
    ASSERT_EQ(stage.StartUpAsync(), Success);
    EXPECT_EQ(stage.StartUpAsync(), WorkerRunning);
    EXPECT_TRUE(stage.MainThreadIsRunning());
    ASSERT_EQ(stage.Pump(3), Success);
    EXPECT_TRUE(stage.WaitForPasses(3));
    EXPECT_EQ(stage.Pump(0x80000000u), Success);  // posts nothing
    // Gives stray passes time to show up before the count is checked.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(stage.Passes(), 3);
    EXPECT_EQ(stage.ShutDownAsync(true), Success);
    EXPECT_FALSE(stage.MainThreadIsRunning());
    EXPECT_EQ(stage.Passes(), 3);  // the wake-up to stop is no pass
}

TEST(AsyncManager, StopWithoutJoinThenRestart)
{
    CountingStage stage;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(stage.StartUpAsync(), Success);
        ASSERT_EQ(stage.Pump(1), Success);
        // The counter is not reset between rounds: after the third start, round is 2 and 3 passes
        // are expected.
        ASSERT_TRUE(stage.WaitForPasses(round + 1));
        ASSERT_EQ(stage.ShutDownAsync(false), Success);  // returns at once
    }
    // Destruction joins the last worker before the thread data goes.
}

TEST(AsyncManager, PumpsFromManyThreads)
{
    CountingStage stage;
    ASSERT_EQ(stage.StartUpAsync(), Success);
    std::vector<std::thread> pumpers;
    for (int t = 0; t < 4; ++t)
        pumpers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) ASSERT_EQ(stage.Pump(1), Success);
        });
    for (auto& t : pumpers) t.join();
    // 4 threads times 250 pumps make 1000 passes; a lost or doubled wake-up would miss that
    // number.
    EXPECT_TRUE(stage.WaitForPasses(1000));
    EXPECT_EQ(stage.ShutDownAsync(true), Success);
}

TEST(AsyncManager, StageWithoutThreadData)
{
    struct Bare : QBMediaPlayerAsyncManager {
        unsigned StartUpAsync() override { return QBMediaPlayerAsyncManager::StartUpAsync(nullptr); }
    } bare;
    EXPECT_EQ(bare.StartUpAsync(), BadArgument);
    // The refused start must not leave the stage marked as running.
    EXPECT_FALSE(bare.MainThreadIsRunning());
}
