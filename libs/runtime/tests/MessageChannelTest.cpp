// The message channel kit: one-slot channels, the run-loop server and its shutdown.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "libs/runtime/MessageChannel.h"

namespace qb::runtime {
namespace {

using namespace std::chrono_literals;

// Payload for these tests: a message that carries one int, so that a delivered value shows which
// write it came from.
struct Number : ChannelMessage {
    explicit Number(int v) : value(v) {}
    int value;
};

// The cast is unchecked, so it holds only because every message written in these tests is a
// Number.
int valueOf(const ChannelMessagePtr& m) { return static_cast<Number*>(m.get())->value; }

TEST(MessageChannelTest, WriterWaitsForTheReaderAndNoWriteOverwritesAnother) {
    MessageChannel ch;
    std::atomic<int> returned{0};
    std::thread w1([&] {
        ch.write(std::make_unique<Number>(1));
        ++returned;
    });
    std::thread w2([&] {
        ch.write(std::make_unique<Number>(2));
        ++returned;
    });
    // Gives both writers time to reach write(); with no reader yet, neither may have returned.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(returned, 0);  // nobody has read
    EXPECT_TRUE(ch.readReady());
    std::vector<int> got{valueOf(ch.read()), valueOf(ch.read())};
    w1.join();
    w2.join();
    // Which writer gets the slot first is up to the scheduler, so the values are sorted before
    // comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{1, 2}));  // both delivered, neither lost
    EXPECT_FALSE(ch.readReady());
}

TEST(MessageChannelTest, EventsAreNotLostWhenSignalledFirst) {
    MessageChannel ch;
    ch.writeANY();
    ch.readANY();  // returns at once
    SUCCEED();
}

class Server : public ParObject {
public:
    // Handles one message per call; the five-message test relies on the run loop calling it again.
    void Run() override {
        auto m = clientServerChan_->fromClient().read();
        sum += valueOf(m);
        onServerThread = onServerThread && std::this_thread::get_id() != client;
        // Counted last, so that a test which has seen runs reach 5 also finds sum and
        // onServerThread up to date.
        ++runs;
    }
    std::atomic<int> runs{0}, sum{0};
    std::atomic<bool> onServerThread{true};
    // Set when the Server is constructed, hence the test's own thread, which Run must not be on.
    std::thread::id client = std::this_thread::get_id();
};

TEST(MessageChannelTest, RunLoopServerRunsOncePerMessageAndKillProcWaits) {
    ChannelPair pair(std::make_unique<RunLoopChan>(), std::make_unique<MessageChannel>());
    Server server;
    ASSERT_TRUE(server.setUpRunLoop(&pair));
    for (int i = 1; i <= 5; ++i) pair.toServer().write(std::make_unique<Number>(i));  // never blocks for long
    while (server.runs < 5) std::this_thread::sleep_for(1ms);
    // 1 + 2 + 3 + 4 + 5 = 15, so no message was lost or handled twice.
    EXPECT_EQ(server.sum, 15);
    EXPECT_TRUE(server.onServerThread);
    pair.toServer().killProc();
    EXPECT_FALSE(pair.toServer().hasRunLoop());
    server.join();
    // Plain mode again: a write waits for a reader.
    std::thread reader([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(valueOf(pair.fromClient().read()), 9);
    });
    pair.toServer().write(std::make_unique<Number>(9));
    reader.join();
}

TEST(MessageChannelTest, PlainThreadServerRunsOnce) {
    ChannelPair pair(std::make_unique<RunLoopChan>(), std::make_unique<MessageChannel>());
    Server server;
    ASSERT_TRUE(server.setUpThread(&pair));
    pair.toServer().write(std::make_unique<Number>(4));
    server.join();
    EXPECT_EQ(server.runs, 1);
    EXPECT_EQ(server.sum, 4);
}

}  // namespace
}  // namespace qb::runtime
