#pragma once
// The method controls the user may leave to the program: a negative nexp or
// nexpl takes the expansion order that tol needs (operator/expansion_order),
// a negative maxel the leaf size of least predicted work for the model
// (operator/leaf_size). Explicit values are never changed.
#include "base/report.hpp"
#include "base/run_block.hpp"
#include "model/contours.hpp"
#include "model/model_records.hpp"

namespace orm {

// Replaces a negative nexp or nexpl by the automatic order for cp.tol
// (before the parameters are echoed, so that the echo shows the order used).
void resolve_automatic_orders(ControlParameters& cp);

// Whether maxel is left to the program.
inline bool automatic_leaf_size(int maxel) { return maxel < 0; }

// With an automatic maxel and the model's records read (midpoints, nodes,
// square), before the capacities are settled from the tree: tries the
// candidates, returns the chosen size and reports it, after the parameter
// echo, as
//   "  Leaf size chosen for the model    =          20".
// A capacity given bounds the candidates' trees; one left to the program
// allows about a third of nelem cells, a quarter of nelem leaves and 48 nelem
// reals of leaf blocks. With beta = 0, sizes that would let one leaf hold a
// whole closed contour with prescribed velocities are passed over (its block
// would be singular; the contours are the model checks').
int choose_leaf_size(const ControlParameters& cp, ModelRecords& records, double beta, const Contours& contours,
                     const Report& report);

}  // namespace orm
