#pragma once
// Which cells of the boundary's quadtree act on which cells of the field
// points' tree, and how: found by one walk over both trees at once. A
// target cell T (points within rho_t of its centre) and a source cell S
// (element nodes within rho_s of its centre) whose expansions converge fast
// enough (expansions_converge, the operator's own rule at its ratio for
// small pairs, 0.45) form a far pair:
// S's moments become part of T's local series. Otherwise the larger of the
// two is split (a leaf is never split) and its children meet the other; two
// leaves that are still too close form a near pair, integrated directly.
// Every element of the boundary thus reaches every field point exactly once,
// through one far pair of the point's cell or one of its ancestors, or
// through one near pair of its leaf.
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "field/field_point_tree.hpp"
#include "operator/interaction_lists.hpp"

namespace orm {

struct FieldInteractions {
  // Source cells (boundary tree numbers) of target cell t, in the order the
  // walk met them: far_cell[far_start[t] .. far_start[t + 1] - 1], and the
  // source leaves of a target leaf likewise in near_cell.
  std::vector<int> far_start, far_cell, near_start, near_cell;
  std::size_t bytes() const {
    return (far_start.size() + far_cell.size() + near_start.size() + near_cell.size()) * sizeof(int);
  }
  std::span<const int> far_of(int t) const {
    return std::span<const int>(far_cell).subspan(static_cast<std::size_t>(far_start[t]),
                                                  static_cast<std::size_t>(far_start[t + 1] - far_start[t]));
  }
  std::span<const int> near_of(int t) const {
    return std::span<const int>(near_cell).subspan(static_cast<std::size_t>(near_start[t]),
                                                   static_cast<std::size_t>(near_start[t + 1] - near_start[t]));
  }
};

// The pairs between the points' tree and the boundary's tree (cells of
// level 2 and deeper; the lists give their node radii and children, `level`
// their levels as cell_levels gives them), or the boundary's image displaced
// by `shift` (a periodic cell's lattice vector; 0: the boundary itself).
FieldInteractions build_field_interactions(const PointTree& points, const TreeView& tree,
                                           const InteractionLists& lists, std::span<const int> level,
                                           cplx shift = {0.0, 0.0});

// The boundary tree's level of every existing cell (cell c at index c - 1).
std::vector<int> cell_levels(const TreeView& tree);

}  // namespace orm
