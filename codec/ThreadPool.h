#pragma once
// The codec's parallel loops. The shared pool runs them on the process's task pool, which the
// decoder and encoder libraries and the rest of the process share, so that the process runs one
// worker per logical processor in all; a pool made with its own workers serves tests.
// parallelFor splits a loop into tasks; the calling thread works on its own loop too, so
// several callers on several threads each make progress at once.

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
  // Threads a loop may run on, the caller's included.
  unsigned size() const { return helpers_ + 1; }

  // Runs fn(0) ... fn(count - 1) on at most maxThreads threads (0: all) and waits for them.
  void parallelFor(size_t count, unsigned maxThreads, const std::function<void(size_t)>& fn);

 private:
  struct Job;
  void workerLoop();
  static void runJob(Job& job);

  struct External {};
  ThreadPool(External, unsigned helpers);

  unsigned helpers_ = 0;
  bool external_ = false;  // helpers run on the process's task pool
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qbhd
