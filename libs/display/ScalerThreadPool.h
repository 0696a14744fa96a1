#pragma once
// The scalers' worker pool: up to 32 threads that pull the rows of one pass from a shared
// counter. Each scaler object owns its pools; the workers live from the object's first
// scale call to its destruction.

#include <pthread.h>

#include <functional>

namespace qb::display {

constexpr int kMaxScalerWorkers = 32;

enum thread_message : int { kThreadMessageNone = 0, kThreadMessageRun = 1, kThreadMessageQuit = 2 };

struct thread_event {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  int flag = 0;
};

struct thread_pool {
  pthread_t threads[kMaxScalerWorkers];
  thread_event start[kMaxScalerWorkers];
  thread_event done[kMaxScalerWorkers];
  pthread_mutex_t mutex;
  int workerCount = 0;  // workers running; 0 = no pool yet
  int nextWorker = 0;
  thread_message messages[kMaxScalerWorkers] = {};
  int rowsRemaining = 0;
  int nextRow = 0;
  // The row function of the owner's current mode, fixed for the length of a pass.
  std::function<void(int)> rowFunction;
};

// Starts min(count, 32) workers running `procedure(argument)`; returns how many started
// (a thread that cannot be created ends the start-up there).
int ThreadPoolCreate(thread_pool* pool, int count, void* (*procedure)(void*), void* argument);
void ThreadPoolSendMessage(thread_pool* pool, thread_message message);
void ThreadPoolDelete(thread_pool* pool);

// The worker protocol; its argument is the pool.
void* ThreadPoolWorker(void* pool);

// Runs one pass of `rows` rows with `rowFunction`, creating `workers` workers (clamped to
// 1..32) on first use. With no worker running the rows are done on the calling thread.
void ThreadPoolRunPass(thread_pool* pool, int workers, int rows,
                       std::function<void(int)> rowFunction);

// Workers a scaler makes by default: one per physical processor, at least 1, at most 32.
int DefaultScalerWorkerCount();

}  // namespace qb::display
