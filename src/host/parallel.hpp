// Worker threads for kernels whose rows are independent.
//
// The library runs every command on the calling thread unless its host sets a
// worker count above 1 (the tool does, from --threads). A split hands each
// worker one contiguous range of rows; the calling thread takes the first
// range itself and then waits for the others, so a kernel that writes only
// the results of its own rows gives the same bytes for every count. Workers
// never call the host: progress steps, Escape tests and yields stay on the
// calling thread, and a kernel that makes them per row is not split.
//
// Working memory a worker needs is taken by the calling thread before the
// split, one block per worker, through work_alloc; when it cannot be had the
// kernel runs with one worker instead (a split never adds a refusal).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace tessera {

inline constexpr int kMaxWorkers = 256;

// The process-wide worker count, 1 until a host sets it; values are clamped
// to 1..kMaxWorkers.
void set_worker_count(int n);
int worker_count();

// The workers a split of `rows` rows costing `row_work` units each (pixels,
// say) uses: at most worker_count() and at most `rows`, and few enough that
// every worker has at least kMinWorkerWork units (starting a thread costs
// about as much as converting that many pixels).
inline constexpr std::int64_t kMinWorkerWork = std::int64_t{1} << 16;
int split_workers(int rows, std::int64_t row_work);

// Test hook: while one is alive, the worker count is `workers` and a worker
// needs only one unit of work, so that small pictures are split too.
class ScopedWorkers {
 public:
  explicit ScopedWorkers(int workers);
  ~ScopedWorkers();
  ScopedWorkers(const ScopedWorkers&) = delete;
  ScopedWorkers& operator=(const ScopedWorkers&) = delete;

 private:
  int saved_;
};

// The range of worker k of n over `rows` rows: first..last - 1.
struct RowRange {
  int first = 0;
  int last = 0;
};
constexpr RowRange worker_rows(int rows, int k, int n) {
  return {static_cast<int>(std::int64_t{rows} * k / n), static_cast<int>(std::int64_t{rows} * (k + 1) / n)};
}

// What the workers of one split share, guarded: a mutex where ranges run on
// threads; where they run one after another (the Windows library) there is
// nothing to guard. Held through std::scoped_lock.
#if defined(_WIN32)
struct WorkerLock {
  void lock() {}
  void unlock() {}
};
#else
using WorkerLock = std::mutex;
#endif

// A worker's progress that another thread waits on: publish() stores it
// (release) and wakes the waiters; wait_for_change() returns once it no
// longer holds `old` and gives what it holds (acquire). Where ranges run one
// after another nobody waits on a range that has not run.
void publish(std::atomic<int>& state, int value);
int wait_for_change(const std::atomic<int>& state, int old);

namespace parallel_detail {
using RangeFn = void (*)(void* context, int worker, int first, int last);
// Runs fn for worker_rows(rows, k, workers), k = 0..workers - 1, range 0 on the
// calling thread; a range whose thread cannot be started runs on the calling
// thread after its own. Returns when every range is done.
void run(int rows, int workers, RangeFn fn, void* context);
}  // namespace parallel_detail

// Calls work(worker, first, last) for the ranges of `workers` workers over
// rows 0..rows - 1 (workers <= 1: once, on the calling thread, over all rows).
template <typename F>
void split_rows(int rows, int workers, F&& work) {
  if (rows <= 0) return;
  if (workers <= 1) {
    work(0, 0, rows);
    return;
  }
  using Work = std::remove_reference_t<F>;
  parallel_detail::run(
      rows, workers,
      [](void* context, int worker, int first, int last) { (*static_cast<Work*>(context))(worker, first, last); },
      const_cast<void*>(static_cast<const void*>(&work)));
}

// Calls work(first, last) over rows 0..rows - 1, split among split_workers()
// workers.
template <typename F>
void for_row_ranges(int rows, std::int64_t row_work, F&& work) {
  split_rows(rows, split_workers(rows, row_work), [&work](int, int first, int last) { work(first, last); });
}

}  // namespace tessera
