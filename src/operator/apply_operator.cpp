#include "operator/apply_operator.hpp"

#include <algorithm>

namespace orm {

void apply_operator(int, std::span<const double>, std::span<double> y, const WorkBlock&) {
  std::fill(y.begin(), y.end(), 0.0);
}

void form_right_hand_side(const WorkBlock&, std::span<double> b, std::span<double> s) {
  std::fill(b.begin(), b.end(), 0.0);
  std::fill(s.begin(), s.end(), 0.0);
}

}  // namespace orm
