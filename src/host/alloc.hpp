// Working memory for commands: the one allocation helper.
//
// work_alloc<T>(count) returns an owning block of count value-initialised
// elements, or an empty block when the size overflows or memory is short. It
// never throws. Tests make the n-th allocation fail with FailNthAlloc, so every
// "memory not available" path (status -3) can be reached, and count the live
// blocks to prove that every return path frees what it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace tessera {

namespace detail {
void* work_malloc(std::size_t bytes);  // null on failure or injected failure
void work_free(void* p);
}  // namespace detail

template <typename T>
class WorkBlock {
  static_assert(std::is_trivially_copyable_v<T>, "working memory holds plain data");

 public:
  WorkBlock() = default;
  WorkBlock(T* data, std::size_t size) : data_(data), size_(size) {}
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  WorkBlock(WorkBlock&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  WorkBlock& operator=(WorkBlock&& o) noexcept {
    if (this != &o) {
      reset();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ~WorkBlock() { reset(); }

  void reset() {
    detail::work_free(data_);
    data_ = nullptr;
    size_ = 0;
  }
  explicit operator bool() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// count elements, zero-filled; empty on overflow or shortage. A count of 0
// still takes a (one-byte) block so that success and failure stay distinct.
template <typename T>
WorkBlock<T> work_alloc(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return {};
  const std::size_t bytes = count * sizeof(T);
  void* p = detail::work_malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) return {};
  std::memset(p, 0, bytes);
  return WorkBlock<T>(static_cast<T*>(p), count);
}

// Test hook: while one is alive, allocation number n (1-based, counted from
// its construction) fails. fired() tells whether the failure happened.
class FailNthAlloc {
 public:
  explicit FailNthAlloc(long n);
  ~FailNthAlloc();
  FailNthAlloc(const FailNthAlloc&) = delete;
  FailNthAlloc& operator=(const FailNthAlloc&) = delete;
  bool fired() const;
};

// Number of working blocks taken and not yet freed.
long live_work_blocks();

}  // namespace tessera
