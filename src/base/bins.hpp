#pragma once
// Square bins for searches among nearby points: the index of the bin of side
// h along one axis holding the coordinate v. The quotient is clamped in
// double arithmetic before it becomes an integer, so that any finite
// coordinate converts safely; bins beyond +-2^40 merge into the outermost
// ones, where a search then meets more candidates, never fewer. NaN goes to
// bin 0.
#include <cmath>

namespace orm {

inline long long bin_index(double v, double h) {
  constexpr double limit = 1099511627776.0;   // 2^40
  const double q = std::floor(v / h);
  return q >= -limit ? (q <= limit ? static_cast<long long>(q) : static_cast<long long>(limit))
                     : (q < -limit ? static_cast<long long>(-limit) : 0LL);
}

}  // namespace orm
