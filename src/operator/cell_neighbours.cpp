/*
 * Fills the neighbour table from the root down, one level at a time, because each cell reads its
 * parent's finished entry; partner queries then only copy runs of children out of that table. Cell
 * numbers are 1-based, the arrays 0-based, and a parent's children must be numbered consecutively.
 */
#include "operator/cell_neighbours.hpp"

#include "operator/interaction_lists.hpp"

namespace orm {

CellNeighbours cell_neighbours(const TreeView& tree, const CellChildren& children, int ncell) {
  CellNeighbours nb;
  nb.cells.assign(static_cast<std::size_t>(ncell), {});
  nb.count.assign(static_cast<std::size_t>(ncell), 0);
  if (ncell < 1) return nb;
  nb.cells[0][0] = 1;   // the root is its own only neighbour
  nb.count[0] = 1;
  for (int l = 1; l <= tree.nlevel; ++l) {
    const int o = 1 << l, first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
#pragma omp parallel for schedule(static)
    for (int h = first; h <= last; ++h) {
      const int ix = tree.cell_pos[h - 1] % o, iy = tree.cell_pos[h - 1] / o;
      const int p = tree.cell_parent[h - 1];
      // The parent's neighbours ascend and so do their runs of children.
      int n = 0;
      // Up to 9 parent neighbours with 4 children each give 36 candidates; the adjacency test
      // keeps at most 9, the size of an entry.
      for (int i = 0; i < nb.count[p - 1]; ++i) {
        const int a = nb.cells[p - 1][i];
        for (int c = children.first[a - 1]; c < children.first[a - 1] + children.count[a - 1]; ++c)
          if (cells_adjacent(ix, iy, tree.cell_pos[c - 1] % o, tree.cell_pos[c - 1] / o)) nb.cells[h - 1][n++] = c;
      }
      nb.count[h - 1] = static_cast<std::uint8_t>(n);
    }
  }
  return nb;
}

int partners_from_neighbours(const CellNeighbours& nb, const CellChildren& children, std::span<const int> cell_parent,
                             int h, PartnerCells& out) {
  const int p = cell_parent[h - 1];
  int n = 0;
  // Without an adjacency test up to 36 numbers are written; entries beyond the returned count stay
  // untouched.
  for (int i = 0; i < nb.count[p - 1]; ++i) {
    const int a = nb.cells[p - 1][i];
    for (int c = children.first[a - 1]; c < children.first[a - 1] + children.count[a - 1]; ++c) out[n++] = c;
  }
  return n;
}

}  // namespace orm
