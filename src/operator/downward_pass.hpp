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
// L1 in powers of (z - z_c) (analytic), L2 in powers of conj(z - z_c),
// stored scaled by the cell's half diagonal (scaled_expansions.hpp).
//
// A pair of cells from the interaction list whose elements reach too close
// to each other for the expansions (cell_radii.hpp) is integrated directly,
// over all elements of both cells; their children never meet again, so
// every pair of elements is still counted once.
#include <span>

#include "base/views.hpp"
#include "operator/cell_radii.hpp"
#include "operator/cell_search.hpp"
#include "operator/interaction_lists.hpp"
#include "operator/near_field_store.hpp"

namespace orm {

// y := A x for the densities x read by `roles`: the far field through the
// expansions over the interaction lists and the near field by direct
// integration, or from the near-field store when one is given (its
// coefficients must have been formed under the same roles). The cells of a
// level are shared among the OpenMP threads; the result does not depend on
// their number.
void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, Roles roles, std::span<const double> x, std::span<double> y,
                   const InteractionLists& lists, const NearFieldStore* store);

// The same with the lists built for this one pass from the cell radii
// (partners found as `search` says) and no store. A leaf met with itself
// that is not the leaf the leaf table names next stops the run (" icell
// error"), after a record in output_diagnostics.dat.
void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, Roles roles, std::span<const double> x, std::span<double> y,
                   std::span<const int> leaf_table, const CellRadii& radii,
                   PartnerSearch search = PartnerSearch::neighbours);

}  // namespace orm
