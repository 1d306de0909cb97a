#include "operator/interaction_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <omp.h>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/region_failure.hpp"
#include "base/report.hpp"
#include "operator/cell_neighbours.hpp"

namespace orm {

std::size_t InteractionLists::bytes() const {
  return sizeof(int) * (far_start.size() + far_cell.size() + near_start.size() + children.first.size() +
                        children.count.size()) +
         sizeof(NearPair) * near.size() + sizeof(double) * (node_radius.size() + point_radius.size());
}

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

PairKind classify_pair(const PairView& p) {
  if (!cells_adjacent(p.h.ix, p.h.iy, p.a.ix, p.a.iy))
    return expansions_converge(p.a_node_radius, p.h_point_radius, std::abs(p.h.centred - p.a.centred),
                               p.pair_elements, p.maxel)
               ? PairKind::far
               : PairKind::near;
  if (p.a_leaf || p.h_leaf || p.deepest) return PairKind::near;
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

namespace {

// The leaf-table entry of every cell that meets itself in the lists (the
// leaves, in the order of the traversal: level by level, increasing cell
// number), checked against the table; 0 for the other cells.
std::vector<int> leaf_entries(const TreeView& tree, std::span<const int> leaf_table, int ncell) {
  std::vector<int> entry(static_cast<std::size_t>(ncell) + 1, 0);
  int counter = 0;   // leaves met so far; levels 0 and 1 meet nobody
  for (int l = 2; l <= tree.nlevel; ++l)
    for (int h = tree.level_start[l]; h < tree.level_start[l + 1]; ++h) {
      if (!is_leaf(tree.cell_count[h - 1], tree.maxel, l, tree.nlevel)) continue;
      ++counter;
      const ConstLeafTable table{leaf_table};
      const int icell = table.holds(counter) ? table.cell(counter) : 0;
      if (icell != h) leaf_table_mismatch(counter, table.nleaf(), icell, h);
      entry[h] = counter;
    }
  return entry;
}

// The far and near partners of the cells of one level, each thread taking
// one contiguous run of cells (in thread order), then joined in that order:
// the same lists as one pass over the level.
struct LevelPart {
  std::vector<int> far;
  std::vector<NearPair> near;
};

}  // namespace

InteractionLists build_interaction_lists(const TreeView& tree, std::span<const int> leaf_table,
                                         const CellRadii& radii, PartnerSearch search) {
  InteractionLists lists;
  const int nlevel = tree.nlevel;
  lists.ncell = last_existing_cell(tree.level_start, nlevel);
  lists.children = cell_children(tree);
  const std::size_t ncell = static_cast<std::size_t>(lists.ncell);
  lists.node_radius.assign(radii.nodes.begin(), radii.nodes.begin() + std::min(radii.nodes.size(), ncell));
  lists.point_radius.assign(radii.points.begin(), radii.points.begin() + std::min(radii.points.size(), ncell));
  lists.node_radius.resize(ncell, 0.0);
  lists.point_radius.resize(ncell, 0.0);
  lists.far_start.assign(static_cast<std::size_t>(lists.ncell) + 1, 0);
  lists.near_start.assign(static_cast<std::size_t>(lists.ncell) + 1, 0);
  if (nlevel < 2) return lists;

  const std::vector<int> entry = leaf_entries(tree, leaf_table, lists.ncell);
  const CellNeighbours nb = search == PartnerSearch::neighbours ? cell_neighbours(tree, lists.children, lists.ncell)
                                                                 : CellNeighbours{};
  std::vector<int> far_count(ncell + 1, 0), near_count(ncell + 1, 0);
  for (int l = 2; l <= nlevel; ++l) {
    const int first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
    std::vector<LevelPart> parts(static_cast<std::size_t>(omp_get_max_threads()));
    RegionFailure failure;
#pragma omp parallel
    {
      LevelPart& part = parts[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(static)
      for (int h = first; h <= last; ++h) failure.guarded([&] {
        const CellPlace ph = cell_place(tree.cell_pos[h - 1], l, tree.square);
        const bool h_leaf = is_leaf(tree.cell_count[h - 1], tree.maxel, l, nlevel);
        PartnerCells partners;
        const int n = search == PartnerSearch::neighbours
                          ? partners_from_neighbours(nb, lists.children, tree.cell_parent, h, partners)
                          : partners_on_level(tree, ph.ix, ph.iy, l, first, last, search, partners);
        for (int i = 0; i < n; ++i) {
          const int a = partners[i];
          const PairView pair{ph,
                              cell_place(tree.cell_pos[a - 1], l, tree.square),
                              h_leaf,
                              is_leaf(tree.cell_count[a - 1], tree.maxel, l, nlevel),
                              l == nlevel,
                              lists.node_radius[a - 1],
                              lists.point_radius[h - 1],
                              static_cast<double>(tree.cell_count[h - 1]) * tree.cell_count[a - 1],
                              tree.maxel};
          switch (classify_pair(pair)) {
            case PairKind::far:
              part.far.push_back(a);
              ++far_count[h];
              break;
            case PairKind::near:
              part.near.push_back({a, a == h ? entry[h] : 0});
              ++near_count[h];
              break;
            case PairKind::to_children:
              break;
          }
        }
      });
    }
    failure.stop_if_failed();
    for (const LevelPart& part : parts) {
      lists.far_cell.insert(lists.far_cell.end(), part.far.begin(), part.far.end());
      lists.near.insert(lists.near.end(), part.near.begin(), part.near.end());
    }
  }
  // Cells of levels 0 and 1 have empty runs; every run starts where the
  // previous cell's ends.
  for (std::size_t c = 1; c <= ncell; ++c) {
    lists.far_start[c] = lists.far_start[c - 1] + far_count[c];
    lists.near_start[c] = lists.near_start[c - 1] + near_count[c];
  }
  return lists;
}

}  // namespace orm
