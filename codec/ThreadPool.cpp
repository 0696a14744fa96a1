#include "codec/ThreadPool.h"

#include <sched.h>

#include <atomic>

namespace qbhd {

struct ThreadPool::Job {
  const std::function<void(size_t)>* fn;
  size_t count;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
};

ThreadPool::ThreadPool(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

unsigned ThreadPool::logicalProcessorCount() {
  // The processors this process may run on; a core running two threads counts twice, since
  // decoding keeps both of its threads busy.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    if (const int n = CPU_COUNT(&set); n > 0) return unsigned(n);
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

ThreadPool& ThreadPool::shared() {
  // The caller's thread is one of the workers, so the pool holds one thread fewer.
  static ThreadPool pool(logicalProcessorCount() - 1);
  return pool;
}

void ThreadPool::runJob(Job& job) {
  for (;;) {
    const size_t i = job.next.fetch_add(1);
    if (i >= job.count) return;
    (*job.fn)(i);
    if (job.done.fetch_add(1) + 1 == job.count) {
      std::lock_guard lock(job.mutex);
      job.finished.notify_all();
    }
  }
}

void ThreadPool::workerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
    }
    runJob(*job);
  }
}

void ThreadPool::parallelFor(size_t count, unsigned maxThreads,
                             const std::function<void(size_t)>& fn) {
  if (count == 0) return;
  unsigned helpers = unsigned(threads_.size());
  if (maxThreads > 0 && maxThreads - 1 < helpers) helpers = maxThreads - 1;
  if (count - 1 < helpers) helpers = unsigned(count - 1);
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  auto job = std::make_shared<Job>();
  job->fn = &fn;
  job->count = count;
  {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < helpers; ++i) queue_.push_back(job);
  }
  if (helpers == 1) wake_.notify_one(); else wake_.notify_all();
  runJob(*job);
  std::unique_lock lock(job->mutex);
  job->finished.wait(lock, [&] { return job->done.load() == job->count; });
}

}  // namespace qbhd
