/*
 * Spreads the rows of a picture pass over a set of pthread workers that take row numbers from a
 * counter under the pool mutex. ThreadPoolRunPass makes the workers on first use, publishes the
 * row function and the counters, raises the start events and then waits for the done event of
 * every worker. A worker sleeps on its start event, drains the counter, raises done and sleeps
 * again until a quit message ends it. Passes on one pool must not overlap, since they share the
 * row function, the counters and the events.
 */
#include "libs/display/ScalerThreadPool.h"

#include <algorithm>

#include "platform/ProcessorInfo.h"

namespace qb::display {

namespace {

void initEvent(thread_event& e) {
  pthread_mutex_init(&e.mutex, nullptr);
  pthread_cond_init(&e.condition, nullptr);
  e.flag = 0;
}

void destroyEvent(thread_event& e) {
  pthread_cond_destroy(&e.condition);
  pthread_mutex_destroy(&e.mutex);
}

void setEvent(thread_event& e, int value) {
  pthread_mutex_lock(&e.mutex);
  e.flag = value;
  pthread_cond_broadcast(&e.condition);
  pthread_mutex_unlock(&e.mutex);
}

// Waits until the flag is 1, then takes it back to 0.
void waitEvent(thread_event& e) {
  pthread_mutex_lock(&e.mutex);
  while (e.flag != 1) pthread_cond_wait(&e.condition, &e.mutex);
  e.flag = 0;
  pthread_mutex_unlock(&e.mutex);
}

}  // namespace

int ThreadPoolCreate(thread_pool* pool, int count, void* (*procedure)(void*), void* argument) {
  pthread_mutex_init(&pool->mutex, nullptr);
  // Held until workerCount is set: new threads block on this mutex in ThreadPoolWorker, so none
  // takes a slot number before the start-up is complete.
  pthread_mutex_lock(&pool->mutex);
  const int wanted = std::clamp(count, 0, kMaxScalerWorkers);
  pool->nextWorker = 0;
  pool->rowsRemaining = 0;
  pool->nextRow = 0;
  for (int i = 0; i < wanted; ++i) {
    pool->messages[i] = kThreadMessageNone;
    initEvent(pool->start[i]);
    initEvent(pool->done[i]);
  }
  int started = 0;
  for (; started < wanted; ++started) {
    if (pthread_create(&pool->threads[started], nullptr, procedure, argument) != 0) break;
  }
  // Slots whose thread could not be made are not counted: nobody waits for them.
  for (int i = started; i < wanted; ++i) {
    destroyEvent(pool->start[i]);
    destroyEvent(pool->done[i]);
  }
  pool->workerCount = started;
  pthread_mutex_unlock(&pool->mutex);
  // ThreadPoolDelete returns early when there is no worker, so the mutex has to go here; a later
  // ThreadPoolCreate initialises it again.
  if (started == 0) pthread_mutex_destroy(&pool->mutex);
  return started;
}

void ThreadPoolSendMessage(thread_pool* pool, thread_message message) {
  // Locks nest as pool mutex, then event mutex. waitEvent has released the event mutex before a
  // worker asks for the pool mutex, so the two sides cannot block each other.
  pthread_mutex_lock(&pool->mutex);
  for (int i = 0; i < pool->workerCount; ++i) pool->messages[i] = message;
  for (int i = 0; i < pool->workerCount; ++i) {
    // The done flag is cleared before the start flag is raised, so a wait that follows
    // sees only this pass.
    setEvent(pool->done[i], 0);
    setEvent(pool->start[i], 1);
  }
  pthread_mutex_unlock(&pool->mutex);
}

void ThreadPoolDelete(thread_pool* pool) {
  if (pool->workerCount <= 0) return;
  ThreadPoolSendMessage(pool, kThreadMessageQuit);
  // A worker that gets the quit message returns without raising done, so the join is the only
  // wait. The events may be destroyed only after it.
  for (int i = 0; i < pool->workerCount; ++i) pthread_join(pool->threads[i], nullptr);
  for (int i = 0; i < pool->workerCount; ++i) {
    destroyEvent(pool->done[i]);
    destroyEvent(pool->start[i]);
  }
  pool->workerCount = 0;
  pool->nextWorker = 0;
  pthread_mutex_destroy(&pool->mutex);
}

void* ThreadPoolWorker(void* argument) {
  auto* pool = static_cast<thread_pool*>(argument);
  pthread_mutex_lock(&pool->mutex);
  // Slots are given out in the order the threads get here, so w need not be the thread's index in
  // pool->threads.
  const int w = pool->nextWorker++;
  pthread_mutex_unlock(&pool->mutex);
  for (;;) {
    waitEvent(pool->start[w]);
    pthread_mutex_lock(&pool->mutex);
    const thread_message message = pool->messages[w];
    pool->messages[w] = kThreadMessageNone;
    pthread_mutex_unlock(&pool->mutex);
    if (message != kThreadMessageRun) return nullptr;
    for (;;) {
      pthread_mutex_lock(&pool->mutex);
      if (pool->rowsRemaining <= 0) {
        pthread_mutex_unlock(&pool->mutex);
        break;
      }
      // With 5 rows the counter hands out 0 to 4, once each. The row function runs after the
      // unlock, so rows overlap in time and may finish in any order.
      const int row = pool->nextRow++;
      --pool->rowsRemaining;
      pthread_mutex_unlock(&pool->mutex);
      pool->rowFunction(row);
    }
    setEvent(pool->done[w], 1);
  }
}

void ThreadPoolRunPass(thread_pool* pool, int workers, int rows,
                       std::function<void(int)> rowFunction) {
  if (pool->workerCount == 0)
    ThreadPoolCreate(pool, std::clamp(workers, 1, kMaxScalerWorkers), ThreadPoolWorker, pool);
  if (pool->workerCount == 0) {
    // No thread could be started: the caller does the rows itself.
    for (int row = 0; row < rows; ++row) rowFunction(row);
    return;
  }
  // Workers call this without holding the mutex, so it has to be in place before the start events
  // and stay until the last done event.
  pool->rowFunction = std::move(rowFunction);
  pthread_mutex_lock(&pool->mutex);
  pool->rowsRemaining = rows;
  pool->nextRow = 0;
  pthread_mutex_unlock(&pool->mutex);
  ThreadPoolSendMessage(pool, kThreadMessageRun);
  for (int i = 0; i < pool->workerCount; ++i) waitEvent(pool->done[i]);
  pool->rowFunction = nullptr;
}

int DefaultScalerWorkerCount() {
  return std::clamp(static_cast<int>(qb::platform::physicalProcessorCount()), 1,
                    kMaxScalerWorkers);
}

}  // namespace qb::display
