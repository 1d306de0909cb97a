/*
 * Measures, for each cell from level 2 down, how far the nodes and midpoints of its elements lie
 * from its centre, by scanning the cell's run in tree order. Parents take nothing from their
 * children, since the centres differ, so an element is visited again on each level whose cells
 * hold it.
 */
#include "operator/cell_radii.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "operator/cell_geometry.hpp"

namespace orm {

void cell_radii(const ModelView& model, const TreeView& tree, std::span<double> nodes, std::span<double> points) {
  const int nlevel = tree.nlevel;
  const std::size_t ncell = last_existing_cell(tree.level_start, nlevel);
  std::fill_n(nodes.begin(), std::min(ncell, nodes.size()), 0.0);
  std::fill_n(points.begin(), std::min(ncell, points.size()), 0.0);
  if (nlevel < 2) return;
  const cplx origin = expansion_origin(tree.square);
  for (int l = 2; l <= nlevel; ++l) {
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) {
      const cplx zc = cell_place(tree.cell_pos[c - 1], l, tree.square).centred;
      const int first = tree.cell_first[c - 1], count = tree.cell_count[c - 1];
      double r2 = 0.0, m2 = 0.0;   // largest squared distances of nodes and midpoints
      for (int i = first; i < first + count; ++i) {
        const int e = tree.elem_order[i - 1];
        // The origin is subtracted first because zc is relative to it.
        const double mx = (model.elem_mid[2 * (e - 1)] - origin.real()) - zc.real();
        const double my = (model.elem_mid[2 * (e - 1) + 1] - origin.imag()) - zc.imag();
        m2 = std::max(m2, mx * mx + my * my);
        for (int k = 0; k < 2; ++k) {
          const int node = model.elem_nodes[2 * (e - 1) + k];
          const double dx = (model.node_xy[2 * (node - 1)] - origin.real()) - zc.real();
          const double dy = (model.node_xy[2 * (node - 1) + 1] - origin.imag()) - zc.imag();
          // With zc at (0.5, 0.5), a single element from (0.4, 0.5) to (0.9, 0.5), relative to the
          // origin, gives r2 = 0.16 and m2 = 0.0225, so radii 0.4 and 0.15.
          r2 = std::max(r2, dx * dx + dy * dy);
        }
      }
      nodes[c - 1] = std::sqrt(r2);
      points[c - 1] = std::sqrt(m2);
    }
  }
}

}  // namespace orm
