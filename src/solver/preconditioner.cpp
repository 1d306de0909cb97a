/*
 * Applies the identity as preconditioner; the block routine returns a constant, leaving its
 * arguments untouched.
 */
#include "solver/preconditioner.hpp"

#include <algorithm>

namespace orm {

void precond_solve(int, std::span<const double> r, std::span<double> z, const WorkBlock&) {
  // z needs at least r.size() elements.
  std::copy(r.begin(), r.end(), z.begin());
}

int factor_solve_block(std::span<double>, int, int, std::span<double>, int&, std::span<int>) { return 30000; }

}  // namespace orm
