/*
 * Divides rows among threads that live for one split, and holds the process-wide worker settings.
 * split_workers() picks a count from those settings, run() gives each worker one range, and
 * publish() with wait_for_change() lets one thread wait for another's progress. On Windows the
 * ranges run in turn on the calling thread.
 */
#include "host/parallel.hpp"

#include <algorithm>
#include <atomic>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tessera {
namespace {

std::atomic<int> g_workers{1};
std::atomic<std::int64_t> g_min_work{kMinWorkerWork};

}  // namespace

void set_worker_count(int n) { g_workers.store(std::clamp(n, 1, kMaxWorkers), std::memory_order_relaxed); }

int worker_count() { return g_workers.load(std::memory_order_relaxed); }

int split_workers(int rows, std::int64_t row_work) {
  const int n = worker_count();
  if (n <= 1 || rows <= 1) return 1;
  const std::int64_t total = std::int64_t{rows} * std::max<std::int64_t>(row_work, 1);
  // With 4 workers, 100 rows of 1000 units total 100000, and 100000 / 65536 gives 1 worker; 1000
  // such rows give 15, which the count cuts to 4.
  const std::int64_t by_work = std::max<std::int64_t>(total / g_min_work.load(std::memory_order_relaxed), 1);
  return static_cast<int>(std::min<std::int64_t>({n, rows, by_work}));
}

ScopedWorkers::ScopedWorkers(int workers) : saved_(worker_count()) {
  set_worker_count(workers);
  g_min_work.store(1, std::memory_order_relaxed);
}

ScopedWorkers::~ScopedWorkers() {
  set_worker_count(saved_);
  g_min_work.store(kMinWorkerWork, std::memory_order_relaxed);
}

void publish(std::atomic<int>& state, int value) {
  // Pairs with the acquire loads in wait_for_change(): what was written before publishing is
  // visible to the waiter that sees the value.
  state.store(value, std::memory_order_release);
#if !defined(_WIN32)
  state.notify_all();
#endif
}

int wait_for_change(const std::atomic<int>& state, int old) {
  int now = state.load(std::memory_order_acquire);
  while (now == old) {
#if !defined(_WIN32)
    state.wait(old, std::memory_order_acquire);
#endif
    now = state.load(std::memory_order_acquire);
  }
  return now;
}

namespace parallel_detail {

#if defined(_WIN32)

// The Windows library is driven by a script runtime that never sets a worker
// count; its ranges run one after the other.
void run(int rows, int workers, RangeFn fn, void* context) {
  for (int k = 0; k < workers; ++k) {
    const RowRange r = worker_rows(rows, k, workers);
    fn(context, k, r.first, r.last);
  }
}

#else

namespace {

struct Job {
  RangeFn fn;
  void* context;
  int worker;
  RowRange range;
  pthread_t thread;
  bool started;
};

void* run_job(void* p) {
  const Job& job = *static_cast<const Job*>(p);
  job.fn(job.context, job.worker, job.range.first, job.range.last);
  return nullptr;
}

}  // namespace

void run(int rows, int workers, RangeFn fn, void* context) {
  workers = std::clamp(workers, 1, kMaxWorkers);
  // Threads hold pointers into this array, so each one started must be joined before the function
  // returns.
  Job jobs[kMaxWorkers];
  for (int k = 1; k < workers; ++k) {
    // Filled in before the thread starts, because run_job() reads it at once. Ten rows over three
    // workers split into 0-2, 3-5 and 6-9.
    jobs[k] = {fn, context, k, worker_rows(rows, k, workers), {}, false};
    jobs[k].started = pthread_create(&jobs[k].thread, nullptr, &run_job, &jobs[k]) == 0;
  }
  const RowRange own = worker_rows(rows, 0, workers);
  fn(context, 0, own.first, own.last);
  for (int k = 1; k < workers; ++k) {
    if (jobs[k].started)
      pthread_join(jobs[k].thread, nullptr);
    else
      run_job(&jobs[k]);
  }
}

#endif

}  // namespace parallel_detail
}  // namespace tessera
