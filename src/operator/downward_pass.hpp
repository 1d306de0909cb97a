#pragma once
// Downward pass of the fast multipole evaluation: multipole-to-local
// translation over each cell's interaction list, local-to-local translation
// from parent to child, direct integration between adjacent cells where one
// of them is a leaf (or on the deepest level), and evaluation of the local
// series at the collocation points of every leaf. The result is the dual
// equation (alpha times the velocity equation plus beta times the traction
// equation) at every collocation point, for the densities x.
//
// Local series of a cell about its centre z_c, p_L + 1 coefficients each:
// L1 in powers of (z - z_c) (analytic), L2 in powers of conj(z - z_c).
#include <span>

#include "base/views.hpp"

namespace orm {

// How the cells a target meets on its level are found: by binary search in
// the Morton-ordered level (production), or by scanning the whole level
// (the plain quadratic reference; same cells, same order, same results).
enum class PartnerSearch { morton, full_scan };

// Adds the translation of the moments (m1, m2; nexp + 1 coefficients) of a
// source cell into the local series (l1, l2; nexpl + 1 coefficients) of a
// target cell, z = z_target - z_source.
void multipole_to_local(cplx z, int nexp, int nexpl, std::span<const cplx> m1, std::span<const cplx> m2,
                        std::span<cplx> l1, std::span<cplx> l2);

// Adds the parent's local series (l1p, l2p), shifted by q = z_child -
// z_parent, to the child's (l1, l2).
void local_to_local(cplx q, int nexpl, std::span<const cplx> l1p, std::span<const cplx> l2p, std::span<cplx> l1,
                    std::span<cplx> l2);

// y := A x, the far field through the expansions and the near field by
// direct integration. Writes each leaf's self block when its status is 1.
// A leaf met with itself that is not the leaf the leaf table names next
// stops the run (" icell error"), after a record in output_diagnostics.dat.
void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, const LeafBlocks& blocks, std::span<const double> x,
                   std::span<double> y, PartnerSearch search = PartnerSearch::morton);

}  // namespace orm
