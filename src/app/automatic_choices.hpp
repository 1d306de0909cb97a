#pragma once
// The method controls the user may leave to the program: a negative nexp or
// nexpl takes the expansion order that tol needs (operator/expansion_order),
// a negative maxel the leaf size of least predicted work for the model
// (operator/leaf_size). Explicit values are never changed.
#include "app/entry.hpp"
#include "base/report.hpp"
#include "base/work_block.hpp"

namespace orm {

// Replaces a negative nexp or nexpl by the automatic order for cp.tol
// (before the parameters are echoed, so that the echo shows the order used).
void resolve_automatic_orders(ControlParameters& cp);

// Whether maxel is left to the program.
inline bool automatic_leaf_size(int maxel) { return maxel < 0; }

// With an automatic maxel in the block and the model read (midpoints, nodes,
// square): tries the candidates, stores the chosen size in the block and
// reports it, after the parameter echo, as
//   "  Leaf size chosen for the model    =          20".
// With beta = 0, sizes that would let one leaf hold a whole closed contour
// with prescribed velocities are passed over (its block would be singular).
void choose_leaf_size_in_block(const WorkBlock& wb, const Report& report);

}  // namespace orm
