// The message queue and the worker pool.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "libs/movie/ThreadPoolLibThreadPool.h"

namespace {

// Runs queued messages on worker threads: a Note appends its letter to a shared string under a
// mutex, and a quit message makes the worker count itself and return. The tests read the string or
// the count after the pool's scope has closed, when its destructor has stopped the workers.
class Note : public ThreadPoolLibProcessMessage {
public:
    Note(std::string* log, std::mutex* lock, char c) : log_(log), lock_(lock), c_(c) {}
    int ProcessMessage(void*) override {
        std::lock_guard<std::mutex> guard(*lock_);
        log_->push_back(c_);
        return 0;
    }

private:
    std::string* log_;
    std::mutex* lock_;
    char c_;
};

struct Pool : ThreadPoolLibThreadPool {
    explicit Pool(int n, std::atomic<int>* q = nullptr) : ThreadPoolLibThreadPool(n), quits(q) {}
    // Stops the workers here, while quits still exists, because Worker reads it through the same
    // object.
    ~Pool() override { StopWorkerThreads(); }
    static void* Worker(void* self) {
        auto* pool = static_cast<Pool*>(self);
        for (;;) {
            ThreadPoolLibThreadMessage* m = nullptr;
            pool->WaitForMessage(&m);
            if (m->kind == kThreadPoolMessageQuit) {
                // The worker owns a quit message and frees it; the Notes sit on the test's stack
                // and are run without being deleted.
                delete m;
                if (pool->quits) ++*pool->quits;
                return nullptr;
            }
            if (auto* p = dynamic_cast<ThreadPoolLibProcessMessage*>(m)) p->ProcessMessage(p);
        }
    }
    std::atomic<int>* quits;
};

TEST(ThreadPool, OneWorkerProcessesInOrderAndStopsOnQuit) {
    std::string log;
    std::mutex lock;
    // Declared outside the pool's scope, so they outlive the worker that holds pointers to them.
    Note a(&log, &lock, 'A'), b(&log, &lock, 'B'), c(&log, &lock, 'C');
    {
        Pool pool(1);
        ASSERT_TRUE(pool.IsValid());
        ASSERT_EQ(pool.StartWorkerThreads(&Pool::Worker, &pool), 0);
        pool.AddMessage(&a);
        pool.AddMessage(&b);
        pool.AddMessage(&c);
    }  // the destructor's quit comes after the three, and the worker is joined
    EXPECT_EQ(log, "ABC");
}

TEST(ThreadPool, CountIsBoundedAndEveryWorkerIsJoined) {
    std::atomic<int> quits{0};
    {
        Pool pool(40, &quits);
        // 40 is cut to 32, and further down 0 is raised to 1.
        EXPECT_EQ(pool.ThreadCount(), 32);
        pool.StartWorkerThreads(&Pool::Worker, &pool);
        EXPECT_EQ(pool.RunningThreadCount(), 32);
    }
    EXPECT_EQ(quits.load(), 32);
    Pool low(0);
    EXPECT_EQ(low.ThreadCount(), 1);
    EXPECT_GE(ThreadPoolLibThreadLimiter::GetProcessorCount(), 1);
}

}  // namespace
