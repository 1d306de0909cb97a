#include "operator/upward_pass.hpp"

#include <algorithm>
#include <cstddef>

#include "operator/cell_geometry.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const double> x, const CellRadii& radii) {
  const std::span<const double> node_radius = radii.nodes;
  const int nexp = expansions.nexp, nlevel = tree.nlevel;
  const std::span<cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), moments_z.size() / np);
  std::fill_n(moments_z.begin(), ncell * np, cplx(0.0, 0.0));
  std::fill_n(moments_zbar.begin(), ncell * np, cplx(0.0, 0.0));
  if (nlevel < 2) return;

  const cplx origin = expansion_origin(tree.square);
  const auto series = [np](std::span<cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  for (int l = nlevel; l >= 2; --l) {
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) {
      const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
      const double rc = moment_radius(cp.radius, node_radius[c - 1]);
      const int first = tree.cell_first[c - 1], count = tree.cell_count[c - 1];
      if (is_leaf(count, tree.maxel, l, nlevel))
        add_leaf_moments(model, eq.visc, tree.elem_order.subspan(first - 1, count),
                         x.subspan(2 * (first - 1), 2 * count), origin, cp.centred, rc, nexp, series(moments_z, c),
                         series(moments_zbar, c));
      if (l > 2) {
        const int parent = tree.cell_parent[c - 1];
        const double rp = moment_radius(2.0 * cp.radius, node_radius[parent - 1]);   // parent: twice the size
        shift_moments_to_parent(shift_from_parent(cp), rc, rp, nexp, series(moments_z, c), series(moments_zbar, c),
                                series(moments_z, parent), series(moments_zbar, parent));
      }
    }
  }
}

}  // namespace orm
