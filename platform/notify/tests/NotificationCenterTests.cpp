/*
 * Checks which observers a post reaches and when a removed one stops being called. Each test makes
 * its own centres, so no observer carries over from one to the next. Handlers record into locals
 * captured by reference; as post runs them on the calling thread, the results can be read once it
 * returns. Only the cross-thread test needs atomics, since its post and its removal run on threads
 * of their own.
 */
#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace qb::platform;

namespace {

// Only the addresses count: two distinct objects to post about.
int a = 0;
int b = 0;

struct MatchCase {
    const char* observedName;
    const void* observedObject;
    const char* postedName;
    const void* postedObject;
    bool called;
};

}  // namespace

TEST(NotificationCenter, MatchesNameAndObject)
{
    // Null is a wildcard on the observer's side only: an observer of a is not called by a post
    // that names no object.
    const MatchCase cases[] = {
        {"Down", nullptr, "Down", &a, true},  {"Down", nullptr, "Up", &a, false},
        {"Down", &a, "Down", &a, true},       {"Down", &a, "Down", &b, false},
        {"Down", &a, "Down", nullptr, false}, {"", &a, "Up", &a, true},
        {"", nullptr, "Anything", nullptr, true},
    };
    for (const MatchCase& c : cases) {
        NotificationCenter center;
        std::vector<Notification> seen;
        center.addObserver(c.observedName, c.observedObject, [&](const Notification& n) { seen.push_back(n); });
        center.post(c.postedName, c.postedObject, {{"value", 7}});
        // Ends the test on a wrong count, so seen[0] below is not read from an empty vector.
        ASSERT_EQ(seen.size(), c.called ? 1u : 0u) << c.observedName << " / " << c.postedName;
        if (c.called) {
            EXPECT_EQ(seen[0].name, c.postedName);
            EXPECT_EQ(seen[0].object, c.postedObject);
            EXPECT_EQ(seen[0].userInfo.at("value"), qb::Value(7));
        }
    }
}

TEST(NotificationCenter, ObserversChangedWhilePostRuns)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::Token second = 0, self = 0;
    // The first removes the second before it is reached and adds a new observer.
    center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);
        center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("late"); });
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("second"); });
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);
        center.post("Other");  // re-entrant posts are fine
    });
    center.post("N");
    // The post copied its list before the first handler ran, so the late observer is not in it,
    // and the second is in it but already marked removed.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
    center.removeObserver(12345);  // unknown token
    EXPECT_EQ(center.addObserver("N", nullptr, {}), 0u);
}

TEST(NotificationCenter, RemovalWaitsForACallOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> started{false}, release{false}, finished{false};
    const auto token = center.addObserver("N", nullptr, [&](const Notification&) {
        started = true;
        while (!release) std::this_thread::yield();
        finished = true;
    });
    std::thread poster([&] { center.post("N"); });
    while (!started) std::this_thread::yield();
    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        center.removeObserver(token);
        finishedWhenRemoved = finished.load();
    });
    // Gives the remover time to block inside removeObserver while the handler still spins; a
    // removal that did not wait would read finished as false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    remover.join();
    poster.join();
    EXPECT_TRUE(finishedWhenRemoved);
}

TEST(NotificationCenter, ScopedObserverRemovesItself)
{
    NotificationCenter center;
    int calls = 0;
    {
        ScopedObserver observer(center, "N", nullptr, [&](const Notification&) { ++calls; });
        // The move empties observer, so the handler stays registered once and is removed when
        // moved goes.
        ScopedObserver moved = std::move(observer);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);
}
