/*
 * Exercises two keyed queues: one stores pointers to entries that the caller owns, the other
 * stores copies of whole records. Both hand entries out in push order, find them by key, refuse a
 * key that is already queued and answer with status codes. A push gives the entry an insertion
 * number, which the tests read back to check order. In GetFront and Get the first flag removes the
 * entry and the second keeps the mutex locked on return, after which the caller has to call
 * Unlock. The threaded tests run producers against consumers and check the totals after joining
 * them.
 */
#include "engine/foundation/QBMediaPlayerKeyedQueueEntry.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueHeapObjects.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueStackObjects.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QBMediaPlayerStatus;

namespace {

struct Item : QBMediaPlayerKeyedQueueEntry<unsigned> {
    explicit Item(unsigned k, int producer = 0, int seq = 0) : key(k), producer(producer), seq(seq) {}
    unsigned GetKey() const override { return key; }
    unsigned key;
    int producer, seq;
};

using HeapQueue = QBMediaPlayerKeyedQueueHeapObjects<unsigned, Item>;

// A request record that carries a resource; its copy is a deep copy.
struct Request : QBMediaPlayerKeyedQueueEntry<std::string> {
    // A default Request has a null payload, so the tests can tell that GetFront really filled it.
    Request() = default;
    Request(std::string k, int v) : key(std::move(k)), payload(std::make_unique<int>(v)) {}
    // The base is copied by name, since a hand-written copy constructor would otherwise
    // default-construct it. A null payload stays null instead of being dereferenced.
    Request(const Request& o) : QBMediaPlayerKeyedQueueEntry<std::string>(o), key(o.key),
                                payload(o.payload ? std::make_unique<int>(*o.payload) : nullptr) {}
    Request(Request&&) = default;
    Request& operator=(const Request& o)
    {
        if (this != &o) {
            QBMediaPlayerKeyedQueueEntry<std::string>::operator=(o);
            key = o.key;
            payload = o.payload ? std::make_unique<int>(*o.payload) : nullptr;
        }
        return *this;
    }
    Request& operator=(Request&&) = default;
    std::string GetKey() const override { return key; }
    std::string key;
    std::unique_ptr<int> payload;
};

using StackQueue = QBMediaPlayerKeyedQueueStackObjects<std::string, Request>;

// Null gives 0, so a look-up that set nothing fails the comparison with 7, 3 or 5 instead of
// crashing.
unsigned keyOf(Item* i) { return i ? i->key : 0; }

// True when another thread cannot take the mutex right now.
bool heldElsewhere(std::mutex& m)
{
    // The attempt must run on a second thread, because calling try_lock on a std::mutex that the
    // same thread already holds is undefined. std::launch::async matters too: a deferred task
    // would run inside get() on the calling thread.
    return std::async(std::launch::async, [&m] {
               if (!m.try_lock()) return true;
               m.unlock();
               return false;
           }).get();
}

}  // namespace

TEST(KeyedQueueHeap, ArrivalOrderAndIteration)
{
    HeapQueue q;
    Item a(7), b(3), c(5);
    for (Item* p : {&a, &b, &c}) ASSERT_EQ(q.PushBack(p, true), Success);
    Item dup(3);
    Item* d = &dup;
    // Key 3 is still queued through b, so a different object with the same key is refused.
    EXPECT_EQ(q.PushBack(d, true), Failed);
    EXPECT_EQ(q.Size(), 3u);

    Item* out = nullptr;
    // GetFront without removal also starts an iteration that GetNext continues. The keys come out
    // as 7, 3, 5, which is push order and not key order, and stepping past the last one answers
    // QueueEmpty although three entries remain.
    ASSERT_EQ(q.GetFront(&out, false, false), Success);
    EXPECT_EQ(keyOf(out), 7u);
    ASSERT_EQ(q.GetNext(&out, false), Success);
    EXPECT_EQ(keyOf(out), 3u);
    ASSERT_EQ(q.GetNext(&out, false), Success);
    EXPECT_EQ(keyOf(out), 5u);
    EXPECT_EQ(q.GetNext(&out, false), QueueEmpty);
    EXPECT_LT(a.GetBigCounter(), b.GetBigCounter());
    EXPECT_LT(b.GetBigCounter(), c.GetBigCounter());

    // A keyed look-up ends the iteration.
    ASSERT_EQ(q.GetFront(&out, false, false), Success);
    ASSERT_EQ(q.Get(5, &out, false, false), Success);
    // From the front entry, 7, the next would have been 3, so QueueEmpty shows that the position
    // is gone.
    EXPECT_EQ(q.GetNext(&out, false), QueueEmpty);

    // Removal by key drops it from both look-ups.
    ASSERT_EQ(q.Get(3, &out, true, false), Success);
    EXPECT_EQ(&b, out);
    // Cleared so that the pointer from the last hit cannot pass for a result of the miss below.
    out = nullptr;
    EXPECT_EQ(q.Get(3, &out, true, false), QueueEmpty);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(q.Size(), 2u);

    // After removing the front, GetNext yields the new front.
    ASSERT_EQ(q.GetFront(&out, true, false), Success);
    EXPECT_EQ(keyOf(out), 7u);
    ASSERT_EQ(q.GetNext(&out, false), Success);
    EXPECT_EQ(keyOf(out), 5u);
    ASSERT_EQ(q.GetFront(&out, true, false), Success);
    out = nullptr;
    EXPECT_EQ(q.GetFront(&out, true, false), QueueEmpty);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Get(1, nullptr, false, false), BadArgument);
}

TEST(KeyedQueueHeap, KeyChangedAfterPushStillRemovesCleanly)
{
    HeapQueue q;
    Item a(1), b(2);
    Item* pa = &a;
    Item* pb = &b;
    q.PushBack(pa, true);
    q.PushBack(pb, true);
    // The queue filed a under 1, while GetKey now returns 99. Removal has to drop the entry filed
    // under 1; erasing by the current key would miss it.
    a.key = 99;  // as an image's GUID changes when it takes over another's identity
    Item* out = nullptr;
    ASSERT_EQ(q.GetFront(&out, true, false), Success);
    EXPECT_EQ(out, &a);
    // No entry is left behind under the old key, and the old key can be queued again.
    EXPECT_EQ(q.Get(1, &out, false, false), QueueEmpty);
    Item again(1);
    Item* pg = &again;
    EXPECT_EQ(q.PushBack(pg, true), Success);
    EXPECT_EQ(q.Size(), 2u);
}

TEST(KeyedQueueHeap, KeepLockedHoldsTheLockForEveryAnswer)
{
    HeapQueue q;
    Item* out = nullptr;
    // These calls fail in different ways: an empty queue, a missing key and a null destination.
    // With the last flag true the lock is held after each of them, so a caller can unlock without
    // looking at the status.
    const std::function<unsigned()> calls[] = {
        [&] { return q.GetFront(&out, false, true); },
        [&] { return q.Get(4, &out, false, true); },
        [&] { return q.Get(4, nullptr, false, true); },
        [&] { return q.GetNext(nullptr, true); },
    };
    for (const auto& call : calls) {
        EXPECT_NE(call(), Success);
        EXPECT_TRUE(heldElsewhere(q.Mutex()));
        // Without this the next call would try to lock a mutex that this thread already holds.
        q.Unlock();
        EXPECT_FALSE(heldElsewhere(q.Mutex()));
    }
    EXPECT_EQ(q.Get(4, nullptr, false, false), BadArgument);
    EXPECT_FALSE(heldElsewhere(q.Mutex()));
}

TEST(KeyedQueueHeap, ManyProducersAndConsumers)
{
    HeapQueue q;
    constexpr int kProducers = 4, kConsumers = 4, kEach = 2000;
    std::vector<std::unique_ptr<Item>> items;
    // The key is p * kEach + s, so producer 1 with s = 5 gets 2005. Keys run from 0 to 7999
    // without repeats, so no push collides with a queued key, and the same number is the index
    // into items.
    for (int p = 0; p < kProducers; ++p)
        for (int s = 0; s < kEach; ++s)
            items.push_back(std::make_unique<Item>(static_cast<unsigned>(p * kEach + s), p, s));
    std::atomic<int> consumed{0};
    // One list per consumer, so the threads need no lock to record what they took.
    std::vector<std::vector<Item*>> got(kConsumers);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int s = 0; s < kEach; ++s) {
                Item* it = items[static_cast<std::size_t>(p * kEach + s)].get();
                ASSERT_EQ(q.PushBack(it, true), Success);
            }
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&, c] {
            // An empty queue may just mean that the producers are behind, so the consumers stop on
            // the total of 8000 taken, not on emptiness.
            while (consumed.load() < kProducers * kEach) {
                Item* it = nullptr;
                if (q.GetFront(&it, true, false) == Success) {
                    got[static_cast<std::size_t>(c)].push_back(it);
                    ++consumed;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads) t.join();
    // Every element came out exactly once, and each producer's elements kept their order.
    std::vector<Item*> all;
    for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    ASSERT_EQ(all.size(), items.size());
    // Once sorted by address, a repeated pointer would stand next to its twin. No such pair,
    // together with the matching size, means that no item was lost or handed out twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (int p = 0; p < kProducers; ++p)
        for (int s = 1; s < kEach; ++s)
            EXPECT_LT(items[static_cast<std::size_t>(p * kEach + s - 1)]->GetBigCounter(),
                      items[static_cast<std::size_t>(p * kEach + s)]->GetBigCounter());
    // Each consumer saw ascending insertion numbers.
    for (auto& g : got)
        for (std::size_t i = 1; i < g.size(); ++i) EXPECT_LT(g[i - 1]->GetBigCounter(), g[i]->GetBigCounter());
    EXPECT_TRUE(q.Empty());
}

TEST(KeyedQueueStack, CopiesInAndOut)
{
    StackQueue q;
    Request a("a", 1), b("b", 2);
    ASSERT_EQ(q.PushBack(a, true), Success);
    ASSERT_EQ(q.PushBack(b, true), Success);
    EXPECT_EQ(a.GetBigCounter(), 0u);  // the caller's record got its number
    EXPECT_EQ(b.GetBigCounter(), 1u);
    ASSERT_TRUE(a.payload);  // copying in left the caller's record intact
    Request dup("a", 3);
    EXPECT_EQ(q.PushBack(dup, true), Failed);

    // Reading the front without removing it leaves the queued record whole.
    Request out;
    ASSERT_EQ(q.GetFront(&out, false, false), Success);
    ASSERT_TRUE(out.payload);
    EXPECT_EQ(*out.payload, 1);
    // This second read would find a null payload if the first one had moved the record out of the
    // queue.
    Request second;
    ASSERT_EQ(q.GetFront(&second, false, false), Success);
    ASSERT_TRUE(second.payload);
    ASSERT_EQ(q.GetFront(&out, true, false), Success);
    EXPECT_EQ(out.key, "a");
    ASSERT_TRUE(out.payload);

    EXPECT_EQ(q.Pop("zz"), QueueEmpty);
    EXPECT_EQ(q.Pop("b"), Success);
    EXPECT_EQ(q.GetFront(&out, true, false), QueueEmpty);
    EXPECT_EQ(q.GetFront(nullptr, true, false), BadArgument);
    EXPECT_EQ(q.Size(), 0u);
}

TEST(KeyedQueueStack, ManyProducersAndCancellers)
{
    StackQueue q;
    constexpr int kProducers = 4, kEach = 1000;
    std::atomic<int> taken{0}, popped{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int s = 0; s < kEach; ++s) {
                Request r(std::to_string(p) + ":" + std::to_string(s), s);
                ASSERT_EQ(q.PushBack(r, true), Success);
            }
        });
    std::thread consumer([&] {
        Request r;
        // producing is read before Empty. Once it is false all pushes are done, so an empty queue
        // is final; in the other order a record pushed between the two checks could be left
        // behind.
        while (producing || !q.Empty())
            if (q.GetFront(&r, true, false) == Success) {
                ASSERT_TRUE(r.payload);
                ++taken;
            }
    });
    std::thread canceller([&] {
        // Tries the keys 0:0, 0:7 and so on up to 0:994, over and over. A key not yet pushed, or
        // already taken by the consumer, is a miss and is not counted, so a record adds to taken
        // or to popped but never to both.
        while (producing)
            for (int s = 0; s < kEach; s += 7)
                if (q.Pop("0:" + std::to_string(s)) == Success) ++popped;
    });
    for (auto& t : producers) t.join();
    producing = false;
    consumer.join();
    canceller.join();
    EXPECT_EQ(taken + popped, kProducers * kEach);
}
