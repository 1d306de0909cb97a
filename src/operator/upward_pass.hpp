#pragma once
// Upward pass of the fast multipole evaluation: multipole moments of every
// leaf from its elements in closed form, then moment-to-moment translation
// from children to parents, deepest level first, down to level 2 (the
// upward pass of L. Greengard, V. Rokhlin (1987), "A fast algorithm for
// particle simulations", J. Comput. Phys. 73, 325-348, over the adaptive
// tree of J. Carrier, L. Greengard, V. Rokhlin (1988), "A fast adaptive
// multipole algorithm for particle simulations", SIAM J. Sci. Stat.
// Comput. 9, 669-686).
//
// Two series per cell about its centre z_c, p + 1 coefficients each, with
// w = z - z_c:
//   M1_k = sum over elements of  int [ u n I_{k-1}(w) - t/(2 mu) I_k(w) ] ds
//   M2_k = sum over elements of  int [ 2 (n.u) I_{k-1}(conj w) - conj(u n) w I_{k-2}(conj w)
//                                     + conj(t)/(2 mu) w I_{k-1}(conj w) - t/(2 mu) I_k(conj w) ] ds
// with I_k(w) = w^k / k! (0 for k < 0), t and u the complex traction and
// velocity densities of the element and n its unit normal. They are stored
// scaled by the cell's moment radius R, as M_k k! / R^k (scaled_expansions.hpp).
#include <span>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"

namespace orm {

// The moment radius of a cell: its half diagonal, or the radius of the disc
// holding its elements' nodes when that is larger.
inline double moment_radius(double half_diagonal, double node_radius) {
  return node_radius > half_diagonal ? node_radius : half_diagonal;
}

// The moments (plan.v.expansions.moments) of every cell of level 2 or
// deeper for the sum of the density vectors given (pairs in tree order, each
// read by its roles; each leaf adds the moments of each in turn: one vector
// is the operator's input, two are the field of a boundary carrying both its
// velocities and its tractions); every other existing cell gets zeros. The
// moment radii come from the plan's cell radii, the parents' runs of
// children from its lists. The cells of a level are shared among the OpenMP
// threads; the result does not depend on their number.
void upward_pass(const OperatorPlan& plan, std::span<const RoleDensities> densities);

}  // namespace orm
