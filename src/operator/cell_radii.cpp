/*
 * Walks the tree level by level and takes, for each cell, the largest distance from its centre to
 * its elements' nodes and to their midpoints, both measured relative to the root square's centre.
 */
#include "operator/cell_radii.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "operator/cell_geometry.hpp"

namespace orm {

void cell_radii(const ModelView& model, const TreeView& tree, std::span<double> nodes, std::span<double> points) {
  const int nlevel = tree.nlevel;
  const std::size_t ncell = last_existing_cell(tree.level_start, nlevel);
  // Cells of levels 0 and 1 are not visited below, so their zeros come from here.
  std::fill_n(nodes.begin(), std::min(ncell, nodes.size()), 0.0);
  std::fill_n(points.begin(), std::min(ncell, points.size()), 0.0);
  if (nlevel < 2) return;
  const cplx origin = expansion_origin(tree.square);
  for (int l = 2; l <= nlevel; ++l) {
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) {
      const cplx zc = cell_place(tree.cell_pos[c - 1], l, tree.square).centred;
      // Squares are compared so that each cell needs just two roots; a node offset of (3, 4) gives
      // r2 = 25, radius 5. An empty cell keeps 0.
      double r2 = 0.0, m2 = 0.0;   // largest squared distances of nodes and midpoints
      for (const int e : tree.run(c)) {
        // Through the origin first, so that large coordinates cancel exactly.
        const cplx m = (model.midpoint(e) - origin) - zc;
        m2 = std::max(m2, m.real() * m.real() + m.imag() * m.imag());
        for (const cplx node : {model.start_of(e), model.end_of(e)}) {
          const cplx d = (node - origin) - zc;
          r2 = std::max(r2, d.real() * d.real() + d.imag() * d.imag());
        }
      }
      nodes[c - 1] = std::sqrt(r2);
      points[c - 1] = std::sqrt(m2);
    }
  }
}

}  // namespace orm
