#include "base/large_allocation.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace orm;

TEST(LargeAllocation, ZeroFilledAlignedAndWritableToTheEnd) {
  // Below the threshold (the ordinary heap), at it, and past it by an odd
  // amount (a region rounded up to whole huge pages and aligned by hand).
  for (const std::size_t count : {std::size_t{0}, std::size_t{100}, large_allocation_bytes / sizeof(double),
                                  large_allocation_bytes / sizeof(double) * 3 + 12345}) {
    LargeBuffer<double> b = large_buffer<double>(count);
    ASSERT_NE(b.data(), nullptr) << count;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 64, 0u) << count;
    ASSERT_EQ(b.size(), count);
    std::size_t nonzero = 0;
    for (double v : std::span<const double>(b)) nonzero += v != 0.0 ? 1 : 0;
    EXPECT_EQ(nonzero, 0u) << count;
    for (std::size_t i = 0; i < count; ++i) b.data()[i] = static_cast<double>(i);
    if (count > 0) {
      EXPECT_EQ(b.data()[count - 1], static_cast<double>(count - 1));
    }
  }
  // Freed regions come back zero-filled when taken again.
  for (int round = 0; round < 3; ++round) {
    LargeBuffer<double> b = large_buffer<double>(large_allocation_bytes / sizeof(double) + 1);
    for (std::size_t i = 0; i < b.size(); i += 512) {
      ASSERT_EQ(b.data()[i], 0.0);
      b.data()[i] = 1.0;
    }
  }
}

}  // namespace
