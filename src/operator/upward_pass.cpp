#include "operator/upward_pass.hpp"

#include <algorithm>
#include <cstddef>

#include "base/large_allocation.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

void upward_pass(const OperatorPlan& plan, std::span<const RoleDensities> densities) {
  const ModelView& model = plan.v.model;
  const TreeView& tree = plan.v.tree;
  const SeriesTable& moments = plan.v.expansions.moments;
  const double visc = plan.v.eq.visc;
  const std::span<const double> node_radius = plan.lists.node_radius;
  const CellChildren& children = plan.lists.children;
  const int nlevel = tree.nlevel;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), moments.capacity());
  zero_shared(moments.z_of_first(ncell));
  zero_shared(moments.zbar_of_first(ncell));
  if (nlevel < 2) return;

  const cplx origin = expansion_origin(tree.square);
  // Deepest level first. On each level the leaves form their moments, then
  // every cell of the level above gathers its children in increasing child
  // number; each thread writes only the series of its own cells, so every
  // sum keeps its order whatever the number of threads.
  for (int l = nlevel; l >= 2; --l) {
    const int first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
#pragma omp parallel for schedule(dynamic, 16)
    for (int c = first; c <= last; ++c) {
      if (!is_leaf(tree.count(c), tree.maxel, l, nlevel)) continue;
      const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
      const SeriesFrame frame{origin, cp.centred, moment_radius(cp.radius, node_radius[c - 1])};
      for (const RoleDensities& d : densities)
        add_leaf_moments(model, visc, tree.run(c), RoleDensities{d.roles, tree.pairs_of(d.x, c)}, frame,
                         moments[c]);
    }
    if (l == 2) break;   // level-2 cells are not translated further
#pragma omp parallel for schedule(dynamic, 16)
    for (int p = tree.level_start[l - 1]; p < first; ++p) {
      const int c0 = children.first[p - 1], nc = children.count[p - 1];
      for (int c = c0; c < c0 + nc; ++c) {
        const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
        const double rc = moment_radius(cp.radius, node_radius[c - 1]);
        const double rp = moment_radius(2.0 * cp.radius, node_radius[p - 1]);   // parent: twice the size
        shift_moments_to_parent(ChildShift{shift_from_parent(cp), rc, rp}, moments[c], moments[p]);
      }
    }
  }
}

}  // namespace orm
