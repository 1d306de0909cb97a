#pragma once
// Reproducible test data: n values drawn uniformly from [-1, 1].
#include <cstdint>
#include <random>
#include <vector>

namespace orm_test {

inline std::vector<double> random_vector(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = value(gen);
  return v;
}

}  // namespace orm_test
