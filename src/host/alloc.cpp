/*
 * Takes and frees raw working memory, keeping unsynchronised global counters of live blocks and of
 * allocations while a test failure is armed.
 */
#include "host/alloc.hpp"

namespace tessera {
namespace {
long g_fail_at = 0;  // 0: no injected failure
long g_count = 0;
bool g_fired = false;
long g_live = 0;
}  // namespace

namespace detail {
void* work_malloc(std::size_t bytes) {
  // Only the exact n-th call fails; the count then moves past it and later calls succeed.
  if (g_fail_at > 0 && ++g_count == g_fail_at) {
    g_fired = true;
    return nullptr;
  }
  void* p = std::malloc(bytes);
  if (p != nullptr) ++g_live;
  return p;
}

void work_free(void* p) {
  if (p == nullptr) return;
  --g_live;
  std::free(p);
}
}  // namespace detail

FailNthAlloc::FailNthAlloc(long n) {
  g_fail_at = n;
  g_count = 0;
  g_fired = false;
}
FailNthAlloc::~FailNthAlloc() { g_fail_at = 0; }
bool FailNthAlloc::fired() const { return g_fired; }

long live_work_blocks() { return g_live; }

}  // namespace tessera
