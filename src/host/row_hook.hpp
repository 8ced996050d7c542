// The per-row hook a kernel calls where its command places the progress step
// and the Escape test. It returns true when the command must stop (Escape).
// A default hook does nothing, which is what tests and benchmarks use.
#pragma once

namespace tessera {

struct RowHook {
  bool (*fn)(void* context) = nullptr;
  void* context = nullptr;

  bool operator()() const { return fn != nullptr && fn(context); }
};

}  // namespace tessera
