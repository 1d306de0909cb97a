#pragma once
// Upward pass of the fast multipole evaluation: multipole moments of every
// leaf from its elements in closed form, then moment-to-moment translation
// from children to parents, deepest level first, down to level 2.
//
// Two series per cell about its centre z_c, p + 1 coefficients each:
//   M1_k = sum over elements of  int [ u n I_{k-1}(z - z_c) - t/(2 mu) I_k(z - z_c) ] ds
//   M2_k = sum over elements of  int [ 2 (n.u) I_{k-1}(conj(z - z_c)) - conj(u n) z I_{k-2}(conj(z - z_c))
//                                     + conj(t)/(2 mu) z I_{k-1}(conj(z - z_c)) - t/(2 mu) I_k(conj(z - z_c)) ] ds
// with I_k(w) = w^k / k! (0 for k < 0), t and u the complex traction and
// velocity densities of the element and n its unit normal.
#include <span>

#include "base/views.hpp"

namespace orm {

// Adds the moments of the elements of one leaf (run = its run of elem_order,
// x_slice = their density pairs) about the centre zc to m1 and m2 (nexp + 1
// coefficients each).
void compute_leaf_moments(const ModelView& model, double visc, std::span<const int> run,
                          std::span<const double> x_slice, cplx zc, int nexp, std::span<cplx> m1,
                          std::span<cplx> m2);

// Shifts the series of a child (m1c, m2c) by z0 = z_child - z_parent and adds
// them to the parent's (m1p, m2p).
void translate_moments_to_parent(cplx z0, int nexp, std::span<const cplx> m1c, std::span<const cplx> m2c,
                                 std::span<cplx> m1p, std::span<cplx> m2p);

// Moments of every cell of level 2 or deeper for the input vector x (density
// pairs in tree order); every other existing cell gets zeros.
void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const double> x);

}  // namespace orm
