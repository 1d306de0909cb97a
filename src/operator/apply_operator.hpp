#pragma once
// The matrix-vector product of the boundary system (one upward and one
// downward pass) and the right-hand side (the same operator under exchanged
// boundary-condition roles, applied to the prescribed values and negated).
#include <span>

#include "base/work_block.hpp"

namespace orm {

// y := A x over 2*nelem values in tree order; n is not used.
void apply_operator(int n, std::span<const double> x, std::span<double> y, const WorkBlock& wb);

// b := -A' v with v the prescribed values in tree order; s is scratch of
// 2*nelem values. Type codes are swapped and restored (codes other than 1.0
// read 2.0 afterwards).
void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s);

}  // namespace orm
