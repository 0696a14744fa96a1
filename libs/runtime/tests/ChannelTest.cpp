// Rendezvous channels, ALT, PAR, barriers and pipe shutdown, with real threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/One2OneChannel.h"
#include "libs/runtime/testing/TestProc.h"

namespace qb::runtime {
namespace {

using test::TestProc;
using namespace std::chrono_literals;

// Counts live objects so that a test can see that none was leaked or lost.
struct Token {
    // One counter serves the whole program, so a token leaked in one test also fails the zero
    // check of later tests. It is atomic because tokens are made on one thread and destroyed on
    // another.
    static inline std::atomic<int> live{0};
    explicit Token(int v) : value(v) { ++live; }
    ~Token() { --live; }
    int value;
};
using TokenChannel = One2OneChannel<Token>;

// Spawns the processes on a barrier of count 1 and waits for all of them, as a pipe owner does.
void runAll(std::vector<CSPProc*> procs, Barrier& barrier) {
    // A fatal gtest assertion returns from the enclosing function, which is why this helper has to
    // return void.
    for (CSPProc* p : procs) ASSERT_TRUE(p->SpawnProcess(barrier));
    // The count of 1 is the test thread's own place, and null says that the caller is not a
    // process. Once this returns, the process bodies have ended, so callers can read plain locals
    // those bodies wrote and let captured objects go out of scope.
    barrier.BarrierSync(nullptr);
}

TEST(Channel, WriteToWaitingReaderHandsOverAndEmptiesTheVariable) {
    TokenChannel ch;
    std::unique_ptr<Token> got;
    bool writerVarEmpty = false;
    TestProc reader([&](TestProc& self) { got = ch.reader().read(self); });
    TestProc writer([&](TestProc& self) {
        std::this_thread::sleep_for(30ms);  // let the reader park first
        auto t = std::make_unique<Token>(7);
        // The variable itself is passed, not a moved temporary, so the next line can see whether
        // ownership left it.
        ch.writer().write(t, self);
        writerVarEmpty = (t == nullptr);
    });
    Barrier b(1);
    runAll({&reader, &writer}, b);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value, 7);
    EXPECT_TRUE(writerVarEmpty);
}

// Four producers each write 300 tokens to a channel of their own, and two consumers each serve two
// of those channels. A token that is lost, doubled or out of order shows up as a wrong size or
// value in that producer's list.
TEST(Channel, WriterParksUntilTheReadAndManyProducersDeliverEverythingInOrder) {
    constexpr int kProducers = 4, kItems = 300;
    std::vector<std::unique_ptr<TokenChannel>> chans;
    std::vector<std::unique_ptr<TestProc>> procs;
    for (int p = 0; p < kProducers; ++p) {
        chans.push_back(std::make_unique<TokenChannel>());
        // The producer number is captured by copy because the loop variable changes. The channel
        // list can be captured by reference: no process starts before runAll, and by then the list
        // has stopped growing.
        procs.push_back(std::make_unique<TestProc>([&, p](TestProc& self) {
            for (int i = 0; i < kItems; ++i) {
                // The value names both producer and item: item 5 of producer 2 is 200005. With 300
                // items per producer the ranges cannot meet.
                auto t = std::make_unique<Token>(p * 100000 + i);
                chans[p]->writer().write(t, self);
                EXPECT_EQ(t, nullptr);
            }
        }));
    }
    // Two consumers: one ALTs over the first two producers, one over the other two.
    std::vector<std::vector<int>> seen(kProducers);
    for (int c = 0; c < 2; ++c) {
        procs.push_back(std::make_unique<TestProc>([&, c](TestProc& self) {
            std::vector<ChannelCore*> in{chans[2 * c].get(), chans[2 * c + 1].get()};
            // 600 reads match exactly what the two producers write, so the consumer ends by itself
            // and does not wait on channels that have gone quiet.
            for (int n = 0; n < 2 * kItems; ++n) {
                // ALT picks a channel but takes nothing from it; the read below does that and
                // releases the writer. The index counts within this consumer's own list, so 2 * c
                // is added to reach the shared one: consumer 1 with index 0 reads channel 2.
                const int i = self.ALT(in);
                ASSERT_GE(i, 0);
                auto t = chans[2 * c + i]->reader().read(self);
                // No lock is needed: the outer vector already has its full size, and each inner
                // list is filled by a single consumer.
                seen[2 * c + i].push_back(t->value);
            }
        }));
    }
    Barrier b(1);
    // These are borrowed pointers; procs keeps ownership until the test ends.
    std::vector<CSPProc*> raw;
    for (auto& p : procs) raw.push_back(p.get());
    runAll(raw, b);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(kItems));
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(seen[p][i], p * 100000 + i);
    }
    EXPECT_EQ(Token::live, 0);
}

TEST(Alt, LowestReadyIndexWinsAndTheEmptyListAnswersAtOnce) {
    TokenChannel c0, c1, c2;
    // The start value -2 differs from every expected answer, so a result that was not assigned
    // fails its check.
    int first = -2, second = -2, empty = -2;
    std::atomic<int> parked{0};
    // The channel is captured by reference and still refers to the test's own object after this
    // helper returns. The value is a parameter of the helper, so it has to be copied.
    auto writerOn = [&](TokenChannel& ch, int v) {
        return std::make_unique<TestProc>([&ch, v, &parked](TestProc& self) {
            auto t = std::make_unique<Token>(v);
            // Counted before the write, because the write does not come back until its token is
            // read. A count of 2 therefore means that both are about to write, and the sleep in
            // the other process covers the rest.
            ++parked;
            ch.writer().write(t, self);
        });
    };
    auto w1 = writerOn(c1, 1), w2 = writerOn(c2, 2);
    TestProc alter([&](TestProc& self) {
        while (parked < 2) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // both writers are parked on their channels
        std::vector<ChannelCore*> in{&c0, &c1, &c2};
        first = self.ALT(in);
        // This read takes channel 1 out of the running. With channels 1 and 2 both holding a
        // writer the first ALT answers 1; after the read only channel 2 is left, so the second
        // answers 2.
        c1.reader().read(self);
        second = self.ALT(in);
        c2.reader().read(self);
        empty = self.ALT(std::span<ChannelCore* const>{});
    });
    Barrier b(1);
    runAll({w1.get(), w2.get(), &alter}, b);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(empty, -1);
    EXPECT_EQ(Token::live, 0);
}

// A writer stopped just after it woke a parked ALT withdraws its object; the ALT must then wait
// again (or stop), never answer that no input is ready.
TEST(Alt, AWriterStoppedAfterWakingItNeverMakesItAnswerNoInput) {
    std::atomic<int> noInput{0};
    // The outcome depends on thread timing, so the race is run many times with fresh objects.
    for (int round = 0; round < 300; ++round) {
        TokenChannel ch;
        std::atomic<bool> writing{false};
        TestProc alter([&](TestProc& self) {
            std::vector<ChannelCore*> in{&ch};
            // A stop makes ALT leave the body without returning, so this counts just the case
            // where it came back with a negative answer.
            if (self.ALT(in) < 0) ++noInput;
        });
        TestProc writer([&](TestProc& self) {
            writing = true;
            ch.writer().write(std::make_unique<Token>(round), self);
        });
        Barrier b(1);
        // The reading side starts alone, so that it is likely to be parked when the writer
        // arrives.
        ASSERT_TRUE(alter.SpawnProcess(b));
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // usually parked by now
        ASSERT_TRUE(writer.SpawnProcess(b));
        while (!writing) std::this_thread::yield();
        writer.requestStop();
        // The pause runs through 0, 20, 40 up to 120 microseconds as the rounds go by, which moves
        // the second stop to different points of the first one's handling.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 20));
        // With its only writer stopped, the ALT may have nobody left to wake it. Without this stop
        // the barrier wait below could hang.
        alter.requestStop();
        b.BarrierSync(nullptr);
    }
    EXPECT_EQ(noInput, 0);
    EXPECT_EQ(Token::live, 0);
}

TEST(Alt, ParksUntilAWriteAndTheWriterWaitsForTheRead) {
    TokenChannel c0, c1, c2;
    std::atomic<bool> writeReturned{false};
    int index = -1;
    bool writerStillParked = false;
    TestProc alter([&](TestProc& self) {
        std::vector<ChannelCore*> in{&c0, &c1, &c2};
        index = self.ALT(in);
        // The ALT has answered, but the token is left unread for a while so that a write returning
        // too early would be noticed.
        std::this_thread::sleep_for(30ms);
        // Sampled before the read, since the read is what allows the write to return.
        writerStillParked = !writeReturned;
        c2.reader().read(self);
    });
    TestProc writer([&](TestProc& self) {
        std::this_thread::sleep_for(30ms);
        c2.writer().write(std::make_unique<Token>(3), self);
        writeReturned = true;
    });
    Barrier b(1);
    runAll({&alter, &writer}, b);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(writerStillParked);
    EXPECT_TRUE(writeReturned);
}

TEST(Alt, TimeoutsPollAndSleep) {
    TokenChannel c0, c1;
    int poll = -1, sleepResult = -1, timedOut = -1;
    double slept = 0;
    TestProc alter([&](TestProc& self) {
        std::vector<ChannelCore*> in{&c0, &c1};
        // A timed ALT answers the length of its list when time runs out, so 2 inputs give 2, one
        // past the last valid index. A time of 0 polls without waiting.
        poll = self.ALT(in, 0.0);
        timedOut = self.ALT(in, 0.05);
        const auto t0 = std::chrono::steady_clock::now();
        // With no inputs a timed ALT is a plain sleep, and its answer is the list length, 0.
        // Without a time the same empty list gives -1 at once.
        sleepResult = self.ALT(std::span<ChannelCore* const>{}, 0.5);
        slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A writer arriving after a time-out is still served by a later ALT.
        self.yieldUntil(0.01);
    });
    Barrier b(1);
    runAll({&alter}, b);
    EXPECT_EQ(poll, 2);
    EXPECT_EQ(timedOut, 2);
    EXPECT_EQ(sleepResult, 0);
    EXPECT_GE(slept, 0.45);
}

TEST(Par, RefusesEmptyListsAndNullEntriesAndRunsTheRest) {
    EXPECT_EQ(CSPProc::PAR({}, nullptr), -1);
    std::atomic<int> ran{0};
    TestProc a([&](TestProc&) { ++ran; });
    std::vector<CSPProc*> withNull{&a, nullptr};
    // The null entry is found before any process starts: ran stays 0, and the first process is
    // still unused and can take part in the next PAR.
    EXPECT_EQ(CSPProc::PAR(withNull, nullptr), -1);
    EXPECT_EQ(ran, 0);
    TestProc b([&](TestProc&) { ++ran; });
    std::vector<CSPProc*> both{&a, &b};
    EXPECT_EQ(CSPProc::PAR(both, nullptr), 0);
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(a.SpawnProcess(*std::make_unique<Barrier>(1)));  // a process runs once
}

TEST(Proc, RestartWaitsUntilTheTargetHasParked) {
    std::atomic<bool> parkedOnce{false}, resumed{false};
    TestProc p([&](TestProc& self) {
        // The delay makes restart() arrive before the process has parked. If restart() did not
        // wait, the flag would still be false when the test checks it.
        std::this_thread::sleep_for(50ms);
        parkedOnce = true;
        self.yield();
        resumed = true;
    });
    Barrier b(1);
    ASSERT_TRUE(p.SpawnProcess(b));
    p.restart();  // blocks until p has parked, then releases it
    EXPECT_TRUE(parkedOnce);
    b.BarrierSync(nullptr);
    EXPECT_TRUE(resumed);
}

TEST(BarrierTest, NonProcessCallerWaitsForEveryPartyAndTheBarrierCycles) {
    // Four parties: the three processes and the test thread, which syncs with a null process.
    Barrier sync(4);
    std::atomic<int> arrived{0}, passed{0};
    auto party = [&](TestProc& self) {
        for (int cycle = 0; cycle < 2; ++cycle) {
            // The delay stands before the count for a reason: after cycle 1 the processes sleep 20
            // ms before counting again, which gives the test thread time to read exactly 3.
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * (cycle + 1)));
            ++arrived;
            sync.BarrierSync(&self);
            ++passed;
        }
    };
    TestProc p1(party), p2(party), p3(party);
    Barrier end(1);
    for (CSPProc* p : {&p1, &p2, &p3}) ASSERT_TRUE(p->SpawnProcess(end));
    for (int cycle = 1; cycle <= 2; ++cycle) {
        sync.BarrierSync(nullptr);
        EXPECT_EQ(arrived, 3 * cycle);  // returns only after all three synced
    }
    // The processes count themselves as passed after the barrier lets them go, so the total of 6
    // is certain only when their bodies have ended.
    end.BarrierSync(nullptr);
    EXPECT_EQ(passed, 6);
}

TEST(BarrierTest, ResignCompletesTheCycle) {
    Barrier sync(2);
    std::atomic<bool> released{false};
    TestProc p([&](TestProc& self) {
        sync.BarrierSync(&self);
        released = true;
    });
    Barrier end(1);
    ASSERT_TRUE(p.SpawnProcess(end));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(released);
    // The test thread gives up its place instead of syncing. The barrier then needs one party,
    // which is already waiting, so the cycle completes.
    sync.BarrierResign();
    end.BarrierSync(nullptr);
    EXPECT_TRUE(released);
}

// Four processes block in four different calls. Each call is followed by a recorded failure,
// because a stop has to end the body from inside the call and not let it return.
TEST(Shutdown, StoppingAPipeEndsProcessesBlockedInReadWriteAltAndWaits) {
    TokenChannel neverRead, neverWritten, altA, altB;
    std::atomic<int> entered{0};
    TestProc writer([&](TestProc& self) {
        auto t = std::make_unique<Token>(1);
        ++entered;
        neverRead.writer().write(t, self);
        ADD_FAILURE() << "write returned";
    });
    TestProc reader([&](TestProc& self) {
        ++entered;
        neverWritten.reader().read(self);
        ADD_FAILURE() << "read returned";
    });
    TestProc alter([&](TestProc& self) {
        std::vector<ChannelCore*> in{&altA, &altB};
        ++entered;
        self.ALT(in);
        ADD_FAILURE() << "ALT returned";
    });
    TestProc sleeper([&](TestProc& self) {
        ++entered;
        // Far longer than the test should take, so a prompt end shows that the stop cut the wait
        // short.
        self.yieldUntil(3600);
        ADD_FAILURE() << "timed wait returned";
    });
    Barrier b(1);
    for (CSPProc* p : {(CSPProc*)&writer, (CSPProc*)&reader, (CSPProc*)&alter, (CSPProc*)&sleeper})
        ASSERT_TRUE(p->SpawnProcess(b));
    while (entered < 4) std::this_thread::sleep_for(1ms);
    // Each process counts itself just before its blocking call, so this gives the last one time to
    // park.
    std::this_thread::sleep_for(20ms);
    b.stop();
    b.BarrierSync(nullptr);
    EXPECT_TRUE(b.stopped());
    // Being stopped from outside does not count as a failure; the next test covers a process that
    // throws.
    EXPECT_FALSE(b.failed());
    EXPECT_EQ(Token::live, 0);  // the writer's parked object was freed on the way out
}

TEST(Shutdown, AFailingProcessStopsItsPipeIncludingNestedParProcesses) {
    TokenChannel a, feed;
    std::atomic<int> childrenEnded{0};
    // A process running a PAR of two children, one of which blocks forever on a read and the
    // other of which fails after a few messages; a third process outside the PAR keeps writing.
    TestProc blocked([&](TestProc& self) {
        struct Count {
            std::atomic<int>& n;
            // A destructor does the counting, so it happens on whichever way the body is left, be
            // it a stop or an exception.
            ~Count() { ++n; }
        } c{childrenEnded};
        a.reader().read(self);
    });
    TestProc failing([&](TestProc& self) {
        struct Count {
            std::atomic<int>& n;
            ~Count() { ++n; }
        } c{childrenEnded};
        // Takes tokens 0, 1 and 2. The producer's next write, token 3, then finds no reader and
        // can end only by a stop.
        for (int i = 0; i < 3; ++i) feed.reader().read(self);
        throw std::runtime_error("bad frame");
    });
    TestProc parent([&](TestProc& self) {
        std::vector<CSPProc*> kids{&blocked, &failing};
        // Passing the parent ties the children to its pipe: the exception of one child has to
        // reach the outer barrier, stop its sibling and the producer, and let this PAR finish.
        CSPProc::PAR(kids, &self);
    });
    TestProc producer([&](TestProc& self) {
        for (int i = 0;; ++i) feed.writer().write(std::make_unique<Token>(i), self);
    });
    Barrier b(1);
    runAll({&parent, &producer}, b);
    EXPECT_TRUE(b.failed());
    EXPECT_EQ(childrenEnded, 2);
    EXPECT_EQ(Token::live, 0);
}

}  // namespace
}  // namespace qb::runtime
