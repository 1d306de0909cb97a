// A failed allocation inside a parallel region ends the run with the
// program's memory message after the region, on any number of threads.
#include "base/region_failure.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace orm {
namespace {

// 100 iterations over `threads` threads; iteration 37 fails to allocate.
void region_with_a_failed_allocation(int threads) {
#ifdef _OPENMP
  omp_set_num_threads(threads);
#endif
  RegionFailure failure;
  std::vector<int> done(100, 0);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < 100; ++i)
    failure.guarded([&] {
      if (i == 37) throw std::bad_alloc();
      done[i] = 1;
    });
  failure.stop_if_failed();
}

TEST(RegionFailureDeathTest, AllocationFailureInsideARegionStopsWithTheMemoryMessage) {
  for (const int threads : {1, 3}) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          region_with_a_failed_allocation(threads);
        },
        testing::ExitedWithCode(1),
        "^ Memory allocation failed: the model or the capacities are too large for this machine\n$")
        << threads;
  }
  RegionFailure none;
  none.guarded([] {});
  none.stop_if_failed();   // returns
}

}  // namespace
}  // namespace orm
