/*
 * Descends the field points' tree and the boundary's tree together, collects (target, source)
 * pairs in two flat vectors, then regroups each vector by target into offsets and cell numbers.
 * Target cells are numbered from 0 and source cells from 1, so only source numbers are reduced by
 * one before indexing. The level table must come from the same boundary tree, because a source
 * cell's place and its leaf status both depend on its level.
 */
#include "field/field_interactions.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"

namespace orm {

std::vector<int> cell_levels(const TreeView& tree) {
  std::vector<int> level(static_cast<std::size_t>(last_existing_cell(tree.level_start, tree.nlevel)), 0);
  // Level 0 keeps the initial zero. The last pass reads level_start[nlevel + 1], so that entry
  // must exist.
  for (int l = 1; l <= tree.nlevel; ++l)
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) level[static_cast<std::size_t>(c - 1)] = l;
  return level;
}

namespace {

// What the walk needs of a boundary cell.
struct SourceCell {
  cplx centre;
  double half_diagonal = 0.0, node_radius = 0.0;
  int count = 0;
  bool leaf = false;
};

struct Walk {
  const PointTree& points;
  const TreeView& tree;
  const InteractionLists& lists;
  std::span<const int> level;
  cplx shift;                                   // of the boundary's image
  std::vector<std::pair<int, int>> far, near;   // (target, source)

  SourceCell source(int s) const {
    const int l = level[static_cast<std::size_t>(s - 1)];
    const CellPlace p = cell_place(tree.cell_pos[s - 1], l, tree.square);
    // The shift moves only the centre; radii and counts hold for every image.
    return {shift == cplx(0.0, 0.0) ? p.centred : p.centred + shift, p.radius, lists.node_radius[static_cast<std::size_t>(s - 1)], tree.cell_count[s - 1],
            is_leaf(tree.cell_count[s - 1], tree.maxel, l, tree.nlevel)};
  }

  void visit(int t, int s) {
    const PointCell& tc = points.cells[static_cast<std::size_t>(t)];
    const SourceCell sc = source(s);
    // Always at the operator's stricter ratio: a pair that misses it is not
    // integrated whole here but split, so large pairs cost nothing extra.
    if (expansions_converge(sc.node_radius, tc.point_radius, std::abs(tc.centre - sc.centre), 0.0, tree.maxel)) {
      // Stopping here settles all descendants of both cells; descending further as well would
      // count their elements twice.
      far.emplace_back(t, s);
      return;
    }
    const bool t_leaf = tc.nchild == 0;
    if (t_leaf && sc.leaf) {
      near.emplace_back(t, s);
      return;
    }
    // A source leaf here implies a target with children, since two leaves returned above. Equal
    // sizes split the target.
    if (sc.leaf || (!t_leaf && tc.half_diagonal >= sc.half_diagonal)) {
      for (int c = tc.child_first; c < tc.child_first + tc.nchild; ++c) visit(c, s);
    } else {
      const int first = lists.children.first[static_cast<std::size_t>(s - 1)];
      const int n = lists.children.count[static_cast<std::size_t>(s - 1)];
      for (int c = first; c < first + n; ++c) visit(t, c);
    }
  }
};

// The pairs sorted by target (stably: each target keeps the walk's order),
// as compressed rows.
void compressed_rows(const std::vector<std::pair<int, int>>& pairs, int ntarget, std::vector<int>& start,
                     std::vector<int>& cell) {
  start.assign(static_cast<std::size_t>(ntarget) + 1, 0);
  // Counts go one slot ahead so that the running sum yields row starts: pairs (1,7), (0,5), (1,6)
  // with two targets give start {0,1,3} and cell {5,7,6}.
  for (const auto& [t, s] : pairs) ++start[static_cast<std::size_t>(t) + 1];
  for (int t = 0; t < ntarget; ++t) start[static_cast<std::size_t>(t) + 1] += start[static_cast<std::size_t>(t)];
  std::vector<int> next(start.begin(), start.end() - 1);
  cell.resize(pairs.size());
  for (const auto& [t, s] : pairs) cell[static_cast<std::size_t>(next[static_cast<std::size_t>(t)]++)] = s;
}

}  // namespace

FieldInteractions build_field_interactions(const PointTree& points, const TreeView& tree,
                                           const InteractionLists& lists, std::span<const int> level, cplx shift) {
  Walk walk{points, tree, lists, level, shift, {}, {}};
  const int ntarget = static_cast<int>(points.cells.size());
  // Without pairs the rows are still built, all empty, so lookups by target stay valid.
  if (ntarget > 0 && tree.nlevel >= 2)
    for (int s = tree.level_start[2]; s < tree.level_start[3]; ++s) walk.visit(0, s);
  FieldInteractions fi;
  compressed_rows(walk.far, ntarget, fi.far_start, fi.far_cell);
  compressed_rows(walk.near, ntarget, fi.near_start, fi.near_cell);
  return fi;
}

}  // namespace orm
