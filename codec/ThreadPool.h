#pragma once
// A small pool of worker threads, one per logical processor, shared by every codec handle of the
// process. parallelFor splits a loop into tasks; the calling thread works on its own loop
// too, so several callers on several threads each make progress at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qbhd {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process's pool, made on first use (thread-safe).
  static ThreadPool& shared();
  // Logical processors this process may run on (at least 1).
  static unsigned logicalProcessorCount();
  unsigned size() const { return unsigned(threads_.size()) + 1; }

  // Runs fn(0) ... fn(count - 1) on at most maxThreads threads (0: all) and waits for them.
  void parallelFor(size_t count, unsigned maxThreads, const std::function<void(size_t)>& fn);

 private:
  struct Job;
  void workerLoop();
  static void runJob(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qbhd
