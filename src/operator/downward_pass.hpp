#pragma once
// Downward pass of the fast multipole evaluation: multipole-to-local
// translation over each cell's interaction list, local-to-local translation
// from parent to child, direct integration between adjacent cells where one
// of them is a leaf (or on the deepest level), and evaluation of the local
// series at the collocation points of every leaf. The result is the dual
// equation (alpha times the velocity equation plus beta times the traction
// equation) at every collocation point, for the densities x. It is the
// downward pass of L. Greengard, V. Rokhlin (1987), "A fast algorithm for
// particle simulations", J. Comput. Phys. 73, 325-348, over the adaptive
// tree and its lists (J. Carrier, L. Greengard, V. Rokhlin (1988), "A fast
// adaptive multipole algorithm for particle simulations", SIAM J. Sci.
// Stat. Comput. 9, 669-686).
//
// Local series of a cell about its centre z_c, p_L + 1 coefficients each:
// L1 in powers of (z - z_c) (analytic), L2 in powers of conj(z - z_c),
// stored scaled by the cell's half diagonal (scaled_expansions.hpp).
//
// A pair of cells from the interaction list whose elements reach too close
// to each other for the expansions (cell_radii.hpp) is integrated directly,
// over all elements of both cells; their children never meet again, so
// every pair of elements is still counted once.
#include <span>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"

namespace orm {

// y := A x for the densities x (pairs in tree order) read by `roles`: the far
// field through the expansions (the local series in plan.v.expansions.locals,
// from the moments the upward pass left) over the plan's interaction lists,
// and the near field from the plan's store where it holds a pair and `roles`
// are the roles it was filled under (the plan's own), else by direct
// integration; both give the same bits. The cells of a level are shared
// among the OpenMP threads; the result does not depend on their number.
void downward_pass(const OperatorPlan& plan, Roles roles, std::span<const double> x, std::span<double> y);

}  // namespace orm
