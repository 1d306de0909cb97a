#include "operator/interaction_lists.hpp"

#include <cstddef>
#include <cstdio>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/report.hpp"

namespace orm {

namespace {

// The leaf table disagrees with the traversal: one record to the diagnostics
// file, then the run stops.
[[noreturn]] void leaf_table_mismatch(int counter, int nleaf, int icell, int cell) {
  if (std::FILE* f = std::fopen("output_diagnostics.dat", "w")) {
    put_line(f, FreeLine().integer(counter).integer(nleaf).integer(icell).integer(cell).text("aho").str());
    std::fclose(f);
  }
  fatal_stop(FreeLine().text(" icell error").str());
}

// The cells of level l (numbers first..last) whose parents are adjacent to or
// equal to the parent of the cell at (ix, iy), in increasing cell number.
int partners_on_level(const TreeView& tree, int ix, int iy, int l, int first, int last, PartnerSearch search,
                      PartnerCells& out) {
  if (search == PartnerSearch::morton) return partner_cells(ix, iy, l, first, last, tree.cell_pos, out);
  const int o = 1 << l;
  int n = 0;
  for (int a = first; a <= last; ++a)
    if (parents_adjacent_or_equal(ix, iy, tree.cell_pos[a - 1] % o, tree.cell_pos[a - 1] / o)) out[n++] = a;
  return n;
}

}  // namespace

PairKind classify_pair(const CellPlace& h, const CellPlace& a, bool h_leaf, bool a_leaf, bool deepest) {
  if (!cells_adjacent(h.ix, h.iy, a.ix, a.iy)) return PairKind::far;
  if (a_leaf || h_leaf || deepest) return PairKind::near;
  return PairKind::to_children;
}

CellChildren cell_children(const TreeView& tree) {
  const int ncell = last_existing_cell(tree.level_start, tree.nlevel);
  CellChildren ch;
  ch.first.assign(static_cast<std::size_t>(ncell), 0);
  ch.count.assign(static_cast<std::size_t>(ncell), 0);
  // Children are numbered in the order of their parents, so one pass over
  // the cells below the root finds every run.
  for (int c = 2; c <= ncell; ++c) {
    const std::size_t p = static_cast<std::size_t>(tree.cell_parent[c - 1] - 1);
    if (ch.count[p]++ == 0) ch.first[p] = c;
  }
  return ch;
}

InteractionLists build_interaction_lists(const TreeView& tree, std::span<const int> leaf_table,
                                         PartnerSearch search) {
  InteractionLists lists;
  const int nlevel = tree.nlevel;
  lists.ncell = last_existing_cell(tree.level_start, nlevel);
  lists.children = cell_children(tree);
  lists.far_start.assign(static_cast<std::size_t>(lists.ncell) + 1, 0);
  lists.near_start.assign(static_cast<std::size_t>(lists.ncell) + 1, 0);
  if (nlevel < 2) return lists;

  int counter = 0;   // leaves met with themselves so far
  for (int c = 1; c < tree.level_start[2]; ++c) {   // levels 0 and 1 meet nobody
    lists.far_start[c] = 0;
    lists.near_start[c] = 0;
  }
  for (int l = 2; l <= nlevel; ++l) {
    const int first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
    for (int h = first; h <= last; ++h) {
      const CellPlace ph = cell_place(tree.cell_pos[h - 1], l, tree.square);
      const bool h_leaf = is_leaf(tree.cell_count[h - 1], tree.maxel, l, nlevel);
      PartnerCells partners;
      const int n = partners_on_level(tree, ph.ix, ph.iy, l, first, last, search, partners);
      for (int i = 0; i < n; ++i) {
        const int a = partners[i];
        const CellPlace pa = cell_place(tree.cell_pos[a - 1], l, tree.square);
        const bool a_leaf = is_leaf(tree.cell_count[a - 1], tree.maxel, l, nlevel);
        switch (classify_pair(ph, pa, h_leaf, a_leaf, l == nlevel)) {
          case PairKind::far:
            lists.far_cell.push_back(a);
            break;
          case PairKind::near: {
            int entry = 0;
            if (a == h) {
              ++counter;
              const std::size_t k = 3 * static_cast<std::size_t>(counter);
              const int icell = k < leaf_table.size() ? leaf_table[k - 2] : 0;
              if (icell != h) leaf_table_mismatch(counter, leaf_table[0], icell, h);
              entry = counter;
            }
            lists.near.push_back({a, entry});
            break;
          }
          case PairKind::to_children:
            break;
        }
      }
      lists.far_start[h] = static_cast<int>(lists.far_cell.size());
      lists.near_start[h] = static_cast<int>(lists.near.size());
    }
  }
  return lists;
}

}  // namespace orm
