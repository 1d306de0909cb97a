#pragma once
// The moment shift from a child to its parent and the local shift from a
// parent to its child (scaled_expansions.hpp gives their formulas, after
// L. Greengard, V. Rokhlin (1987), "A fast algorithm for particle
// simulations", J. Comput. Phys. 73, 325-348), arranged
// as the multipole-to-local translation is (batched_translations.hpp): a
// diagonal scaling by powers of the shift, one product of Pascal's triangle
// with four real columns in vector registers (table_product.hpp), and a
// diagonal scaling back.
//
//   moments:  S_k = sum_i C(k, i) w^(k-i) g^i M~_i = w^k sum_i C(k, i) (g/w)^i M~_i,
//   locals:   S_j = g^j sum_m C(m, j) w^(m-j) L~_m = (g/w)^j sum_m C(m, j) w^m L~_m,
// with w the shift and g the ratio of the radii (conj(w) for the conjugate
// series). The powers of g/w and w stay within the double range for every
// child of the quadtree (|w| = 1/2 for the locals, |g/w| >= 1 growing only
// with elements longer than their cell for the moments); a shift whose
// powers would leave it falls back to the plain sums (the *_by_sums of
// scaled_expansions.hpp). Both agree with the plain sums to rounding;
// shift_moments_to_parent and shift_local_to_child run these.
#include <span>

#include "operator/scaled_expansions.hpp"

namespace orm {

// As shift_moments_to_parent (scaled_expansions.hpp).
void shift_moments_to_parent_by_table(const ChildShift& s, ConstSeries child, Series parent);

// As shift_local_to_child (scaled_expansions.hpp).
void shift_local_to_child_by_table(const ChildShift& s, ConstSeries parent, Series child);

}  // namespace orm
