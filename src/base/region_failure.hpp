#pragma once
// Memory exhaustion inside a parallel region. An exception cannot leave an
// OpenMP region (the runtime would end the process through std::terminate,
// with no message of ours), so every region body that may allocate runs
// through RegionFailure::guarded: a failed allocation is noted, the other
// iterations are skipped, and after the region the calling thread stops the
// run with the program's one-line memory message.
#include <atomic>
#include <new>

#include "base/fatal.hpp"

namespace orm {

struct RegionFailure {
  std::atomic<bool> out_of_memory{false};

  // Runs body(); a std::bad_alloc from it is noted instead of leaving.
  template <class Body>
  void guarded(Body&& body) noexcept {
    if (out_of_memory.load(std::memory_order_relaxed)) return;   // the run stops after the region anyway
    try {
      body();
    } catch (const std::bad_alloc&) {
      out_of_memory.store(true, std::memory_order_relaxed);
    }
  }

  // After the region, on the thread that started it.
  void stop_if_failed() const {
    if (out_of_memory.load()) memory_exhausted_stop();
  }
};

}  // namespace orm
