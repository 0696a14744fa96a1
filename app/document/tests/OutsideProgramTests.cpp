// Outside programs run from a test that holds threads, as the GL tests run xdotool beside the
// player's threads: what the program prints, its failures, and a process whose threads go on
// handing work over and starting afterwards (under the thread sanitizer a QProcess child left the
// process unable to start a thread, and blind to the main thread's hand-overs).
#include "app/document/tests/support/OutsideProgram.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

TEST(OutsideProgram, AnswersWhatTheProgramPrintedOrNothingWhenItFailed)
{
    EXPECT_EQ(outside_program::run({"sh", "-c", "printf 'first\\nsecond'"}), "first\nsecond");
    EXPECT_EQ(outside_program::run({"sh", "-c", "exit 3"}), std::nullopt);
    EXPECT_EQ(outside_program::run({"no-such-program-anywhere-on-the-path"}), std::nullopt);
    EXPECT_EQ(outside_program::run({}), std::nullopt);
    // One that outlives its bound is killed rather than waited for.
    EXPECT_EQ(outside_program::run({"sleep", "30"}, 200), std::nullopt);
    EXPECT_EQ(outside_program::run({"sh", "-c", "exec >&-; exec sleep 30"}, 200), std::nullopt);
}

TEST(OutsideProgram, ThreadsHandOverAndStartAfterIt)
{
    // A reader and a writer of one buffer that only the main thread puts in order, as the
    // picture's drawer and the compositor's band workers are.
    std::mutex m;
    std::condition_variable changed;
    int turn = 0;  // 1: the reader's, 2: the main thread's, 3: the writer's, 4: done
    char buffer[256] = {}, copy[256] = {};
    const auto await = [&](int wanted) {
        std::unique_lock<std::mutex> g(m);
        changed.wait(g, [&] { return turn == wanted; });
    };
    const auto pass = [&](int next) {
        {
            std::lock_guard<std::mutex> g(m);
            turn = next;
        }
        changed.notify_all();
    };
    std::thread reader([&] {
        await(1);
        std::memcpy(copy, buffer, sizeof buffer);
        pass(2);
    });
    std::thread writer([&] {
        await(3);
        std::memset(buffer, 7, sizeof buffer);
        pass(4);
    });
    ASSERT_TRUE(outside_program::run({"true"}));
    pass(1);
    await(2);
    pass(3);
    await(4);
    reader.join();
    writer.join();
    EXPECT_EQ(buffer[0], 7);

    int seen = 0;
    std::thread late([&] { seen = 1; });
    late.join();
    EXPECT_EQ(seen, 1);
}

}  // namespace
