/*
 * Checks how often and when a worker runs its body, and that stopping it ends the thread. On the
 * fake clock, advance returns only once the due bodies have run and the workers sleep again or
 * have left, so exact counts can be read right after it. Two tests use the steady clock and real
 * time, where a running worker is only held to a minimum count. Workers are declared after the
 * clock and the variables their bodies capture, so they are destroyed, and joined, first.
 */
#include "platform/periodic/PeriodicWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qb::platform;
using namespace std::chrono_literals;

TEST(PeriodicWorker, RunsExactlyOncePerPeriodOnTheFakeClock)
{
    struct Case {
        std::chrono::milliseconds period;
        std::chrono::milliseconds advance;
        // Counts the deadlines up to and including the advance: at 33 ms the 30th run is due at
        // 990, and the next, at 1023, lies past 1000.
        int runs;
    };
    // 40 ms is 25 fps; 33 ms is the whole-millisecond period of 29.97 fps; 512 ms the audio
    // top-up; a zero period is taken as 1 ms rather than a spinning thread.
    for (const Case& c : {Case{40ms, 1000ms, 25}, Case{33ms, 1000ms, 30}, Case{512ms, 2000ms, 3}, Case{0ms, 10ms, 10},
                          Case{1ms, 39ms, 39}}) {
        FakeClock clock;
        std::atomic<int> runs{0};
        PeriodicWorker worker(clock, c.period, [&] { ++runs; });
        clock.advance(c.advance);
        EXPECT_EQ(runs.load(), c.runs) << c.period.count() << " ms";
        worker.stop();
        // The stopped thread has been joined and has detached, so this advance finds no sleeper
        // and waits for no one.
        clock.advance(10s);
        EXPECT_EQ(runs.load(), c.runs) << "no run after stop";
    }
}

TEST(PeriodicWorker, AdvancingInSmallStepsGivesTheSameCount)
{
    FakeClock clock;
    std::atomic<int> runs{0};
    PeriodicWorker worker(clock, 40ms, [&] { ++runs; });
    // Every fourth step lands on a deadline, the last at 1000; the next is 1040, so 39 ms more
    // stops one short of it.
    for (int i = 0; i < 100; ++i) clock.advance(10ms);  // one second
    EXPECT_EQ(runs.load(), 25);
    clock.advance(39ms);
    EXPECT_EQ(runs.load(), 25);
    clock.advance(1ms);
    EXPECT_EQ(runs.load(), 26);
}

TEST(PeriodicWorker, WorkersSharingAFakeClockRunInDeadlineOrderAtTheirOwnTimes)
{
    FakeClock clock;
    std::mutex mutex;
    std::vector<std::pair<char, long>> seen;
    auto record = [&](char who) {
        std::lock_guard lock(mutex);
        // While a body runs, the fake clock stands at that worker's deadline, so this is the time
        // the run was due.
        seen.emplace_back(who, std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    };
    PeriodicWorker a(clock, 40ms, [&] { record('a'); });
    PeriodicWorker b(clock, 33ms, [&] { record('b'); });
    clock.advance(100ms);
    const std::vector<std::pair<char, long>> expected{{'b', 33}, {'a', 40}, {'b', 66}, {'a', 80}, {'b', 99}};
    EXPECT_EQ(seen, expected);
}

TEST(PeriodicWorker, StoppedBeforeItsFirstRunEndsWithoutRunning)
{
    FakeClock clock;
    std::atomic<int> runs{0};
    {
        PeriodicWorker worker(clock, 40ms, [&] { ++runs; });
        worker.stop();
        worker.stop();  // a second stop is harmless
    }
    PeriodicWorker never(clock, 40ms, [&] { ++runs; });  // destroyed before time moves
    EXPECT_EQ(runs.load(), 0);
}

TEST(PeriodicWorker, BodyMayStopItsOwnWorker)
{
    FakeClock clock;
    std::atomic<int> runs{0};
    // The body needs the worker's address before the worker exists; it is set before time moves,
    // so no run sees it null.
    PeriodicWorker* self = nullptr;
    PeriodicWorker worker(clock, 10ms, [&] {
        if (++runs == 3) self->stop();
    });
    self = &worker;
    // Returns because the worker detaches after its third run, at 30 ms, and leaves no sleeper to
    // wait for.
    clock.advance(1s);
    EXPECT_EQ(runs.load(), 3);
}

TEST(PeriodicWorker, RunsOnTheSteadyClockAndStopsPromptly)
{
    std::atomic<int> runs{0};
    PeriodicWorker worker(SteadyClock::instance(), 1ms, [&] { ++runs; });
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (runs.load() < 5 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    EXPECT_GE(runs.load(), 5);
    worker.stop();
    const int atStop = runs.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runs.load(), atStop);
}

TEST(PeriodicWorker, SteadyClockStopCutsALongSleepShort)
{
    std::atomic<int> runs{0};
    PeriodicWorker worker(SteadyClock::instance(), std::chrono::hours(1), [&] { ++runs; });
    worker.stop();  // would hang the test for an hour if the sleep ignored the stop
    EXPECT_EQ(runs.load(), 0);
}

TEST(PeriodicWorker, WorkersDueAtTheSameInstantRunOneAfterTheOtherInTheOrderTheySlept)
{
    FakeClock clock;
    std::mutex mutex;
    std::vector<char> seen;
    std::atomic<int> inside{0}, overlaps{0};
    auto record = [&](char who) {
        if (++inside > 1) ++overlaps;
        {
            std::lock_guard lock(mutex);
            seen.push_back(who);
        }
        // Real time, to hold the body open long enough for an overlap to show.
        std::this_thread::sleep_for(1ms);
        --inside;
    };
    PeriodicWorker slow(clock, 40ms, [&] { record('s'); });  // asleep since 0 for 40
    PeriodicWorker fast(clock, 20ms, [&] { record('f'); });  // asleep since 20 for 40
    clock.advance(80ms);
    // Both are due again at 80, where slow has slept since 40 and fast only since 60, so slow goes
    // first there too.
    EXPECT_EQ(seen, (std::vector<char>{'f', 's', 'f', 'f', 's', 'f'}));
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(PeriodicWorker, NextRunKeepsThePhaseOfTheFirstWhateverTheBodyTook)
{
    struct Case {
        std::chrono::milliseconds previous, now, period, next;
    };
    // A body that ends within its period leaves the next run where it was due; one that overran
    // skips the deadlines it passed; one due the instant it ends runs then.
    for (const Case& c : {Case{16ms, 16ms, 16ms, 32ms}, Case{16ms, 21ms, 16ms, 32ms}, Case{16ms, 31ms, 16ms, 32ms},
                          Case{16ms, 32ms, 16ms, 32ms}, Case{16ms, 33ms, 16ms, 48ms}, Case{16ms, 50ms, 16ms, 64ms}, Case{0ms, 1000ms, 512ms, 1024ms}}) {
        const Clock::TimePoint base{};
        // With previous 16, now 50 and period 16, the plain next is 32; being 18 late rounds up to
        // two periods, which gives 64.
        EXPECT_EQ(PeriodicWorker::nextDeadline(base + c.previous, base + c.now, c.period), base + c.next)
            << c.previous.count() << " " << c.now.count() << " " << c.period.count();
    }
}
