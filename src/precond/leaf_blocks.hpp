#pragma once
// Block-Jacobi preconditioner over the quadtree leaves: each leaf's dense
// self-interaction block is LU-factored on first use and reused afterwards.
#include <span>

#include "base/work_block.hpp"

namespace orm {

// z := M^-1 r; n is not read. Factors every block on its first use. A
// non-zero info (a bad status, or an exactly singular block) is a fatal stop
// with " dluax error, icon =" and the code.
void precond_solve(int n, std::span<const double> r, std::span<double> z, const WorkBlock& wb);

// Factors `block` (order x order, leading dimension ld) when status is 1 and
// sets status to 2, then solves block * y = rhs in place; returns the info
// code (30000 for a status that is neither 1 nor 2; the positive factorisation
// info, status unchanged and rhs untouched, for an exactly singular block).
int factor_solve_block(std::span<double> block, int ld, int order, std::span<double> rhs, int& status,
                       std::span<int> pivots);

}  // namespace orm
