/*
 * Raises the order from its lower bound until the geometric error law meets half the tolerance:
 * 1e-6 gives 13.
 */
#include "operator/expansion_order.hpp"

#include <cmath>

namespace orm {

double predicted_operator_error(int p) { return 1.1e-4 * std::pow(0.4522, p - 6); }

int automatic_expansion_order(double tol) {
  const double target = 0.5 * (tol > 0.0 ? tol : 500.0 * 1.11e-16);
  int p = smallest_automatic_order;
  while (p < largest_automatic_order && predicted_operator_error(p) > target) ++p;
  return p;
}

}  // namespace orm
