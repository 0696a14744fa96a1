/*
 * Shares the indices of a loop among threads, each drawing the next one from an atomic counter
 * until none is left. parallelFor wraps the loop in a reference-counted Job, offers it to helpers
 * through its own queue or the process's task pool, draws indices itself and then waits for the
 * last call to finish. Since the caller also draws, the loop completes even if no helper gets to
 * it.
 */
#include "codec/ThreadPool.h"

#include "platform/ProcessorInfo.h"
#include "platform/taskqueue/TaskPool.h"

#include <atomic>

namespace qbhd {

struct ThreadPool::Job {
  // Points at the caller's function. parallelFor returns once all indices are done, and a later
  // helper draws an index past count and leaves without touching fn.
  const std::function<void(size_t)>* fn;
  size_t count;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
};

ThreadPool::ThreadPool(unsigned workers) : helpers_(workers) {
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

ThreadPool::ThreadPool(External, unsigned helpers) : helpers_(helpers), external_(true) {}

unsigned ThreadPool::logicalProcessorCount() { return qb::platform::workerThreadCount(); }

ThreadPool& ThreadPool::shared() {
  // The caller's thread is one of the loop's threads, so it asks one helper fewer than the
  // task pool has threads.
  static ThreadPool pool(External{}, unsigned(qb::platform::TaskPool::shared().threadCount()) - 1);
  return pool;
}

void ThreadPool::runJob(Job& job) {
  for (;;) {
    const size_t i = job.next.fetch_add(1);
    if (i >= job.count) return;
    (*job.fn)(i);
    if (job.done.fetch_add(1) + 1 == job.count) {
      // Taking the mutex keeps this notification from falling between the waiter's check of done
      // and its going to sleep, where it would be lost.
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
      // Jobs still queued can be dropped, as their callers work through the remaining indices
      // themselves.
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
  unsigned helpers = helpers_;
  if (maxThreads > 0 && maxThreads - 1 < helpers) helpers = maxThreads - 1;
  if (count - 1 < helpers) helpers = unsigned(count - 1);
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  auto job = std::make_shared<Job>();
  job->fn = &fn;
  job->count = count;
  if (external_) {
    // A helper that starts after the loop has ended finds no index left and lets go of it.
    qb::platform::TaskPool::shared().post([job] { runJob(*job); }, helpers);
  } else {
    {
      std::lock_guard lock(mutex_);
      for (unsigned i = 0; i < helpers; ++i) queue_.push_back(job);
    }
    if (helpers == 1) wake_.notify_one(); else wake_.notify_all();
  }
  runJob(*job);
  std::unique_lock lock(job->mutex);
  job->finished.wait(lock, [&] { return job->done.load() == job->count; });
}

}  // namespace qbhd
