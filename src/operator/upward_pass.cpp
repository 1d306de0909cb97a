/*
 * Fills the moment arrays from the bottom of the cell tree upwards: leaves turn their elements'
 * densities into moments, and parents sum their children's moments shifted to their own centres.
 * The other overloads end in the one that takes a list of densities. Every contribution is added
 * to what is stored, so the arrays are cleared first. A level must be complete before the level
 * above gathers it, which the barrier at the end of each parallel loop ensures.
 */
#include "operator/upward_pass.hpp"

#include <algorithm>
#include <cstddef>

#include "base/large_allocation.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, Roles roles, std::span<const double> x, const CellRadii& radii,
                 const CellChildren& children) {
  const RoleDensities one[1] = {{roles, x}};
  upward_pass(model, tree, expansions, eq, one, radii, children);
}

void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const RoleDensities> densities, const CellRadii& radii,
                 const CellChildren& children) {
  const std::span<const double> node_radius = radii.nodes;
  const int nexp = expansions.nexp, nlevel = tree.nlevel;
  const std::span<cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1;
  // The division gives how many cells the array has room for at np coefficients each; taking the
  // smaller count keeps the clearing inside moments_z.
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), moments_z.size() / np);
  zero_shared(moments_z.first(ncell * np));
  zero_shared(moments_zbar.first(ncell * np));
  // Returning only after the clearing leaves zeros, not an earlier pass's moments, in a tree too
  // shallow to have level 2.
  if (nlevel < 2) return;

  const cplx origin = expansion_origin(tree.square);
  const auto series = [np](std::span<cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  // Deepest level first. On each level the leaves form their moments, then
  // every cell of the level above gathers its children in increasing child
  // number; each thread writes only the series of its own cells, so every
  // sum keeps its order whatever the number of threads.
  for (int l = nlevel; l >= 2; --l) {
    const int first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
#pragma omp parallel for schedule(dynamic, 16)
    for (int c = first; c <= last; ++c) {
      const int start = tree.cell_first[c - 1], count = tree.cell_count[c - 1];
      if (!is_leaf(count, tree.maxel, l, nlevel)) continue;
      const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
      const SeriesFrame frame{origin, cp.centred, moment_radius(cp.radius, node_radius[c - 1])};
      // Cell starts count from 1 and each element owns two doubles: start 5 with count 3 takes
      // entries 4 to 6 of elem_order and 8 to 13 of d.x.
      for (const RoleDensities& d : densities)
        add_leaf_moments(model, eq.visc, d.roles, tree.elem_order.subspan(start - 1, count),
                         d.x.subspan(2 * (start - 1), 2 * count), frame, nexp, series(moments_z, c),
                         series(moments_zbar, c));
    }
    if (l == 2) break;   // level-2 cells are not translated further
#pragma omp parallel for schedule(dynamic, 16)
    for (int p = tree.level_start[l - 1]; p < first; ++p) {
      const int c0 = children.first[p - 1], nc = children.count[p - 1];
      for (int c = c0; c < c0 + nc; ++c) {
        const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
        const double rc = moment_radius(cp.radius, node_radius[c - 1]);
        // Both radii must equal those the cells' own series are scaled by, here and when the
        // parent is itself shifted. With a child half diagonal of 0.5 the parent's is 1.0, but a
        // parent node radius of 1.3 makes rp 1.3.
        const double rp = moment_radius(2.0 * cp.radius, node_radius[p - 1]);   // parent: twice the size
        shift_moments_to_parent(shift_from_parent(cp), rc, rp, nexp, series(moments_z, c), series(moments_zbar, c),
                                series(moments_z, p), series(moments_zbar, p));
      }
    }
  }
}

void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, Roles roles, std::span<const double> x, const CellRadii& radii) {
  upward_pass(model, tree, expansions, eq, roles, x, radii, cell_children(tree));
}

}  // namespace orm
