#pragma once
// A quadtree over the field points, the targets of the fast field
// evaluation. The boundary's quadtree covers the element midpoints only;
// field points may lie anywhere (between bodies where the boundary's tree
// has no cells, or outside its root square), so they get a tree of their
// own over their bounding square, split until a cell holds at most
// `max_points` points. Positions are taken relative to the origin of the
// boundary's expansions (the centre of its root square), so that both
// trees' centres are measured in one frame.
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"

namespace orm {

struct PointCell {
  cplx centre;              // relative to the origin
  double half_diagonal = 0.0;   // the disc about the centre holding the whole square
  double point_radius = 0.0;    // the disc about the centre holding the cell's points
  int first = 0, count = 0;     // the cell's run of `order` (0-based)
  int child_first = 0, nchild = 0;   // children are consecutive cells
  int parent = -1;
};

struct PointTree {
  std::vector<PointCell> cells;    // the root first, then level by level
  std::vector<int> level_start;    // cells of level l: level_start[l] .. level_start[l + 1] - 1
  std::vector<int> order;          // field point (0-based) at each position of the tree order
  std::size_t bytes() const {
    return cells.size() * sizeof(PointCell) + (level_start.size() + order.size()) * sizeof(int);
  }
};

// The tree of the points at the positions xy (pairs, FieldPoints::xy),
// positions taken relative to `origin`.
PointTree build_point_tree(std::span<const double> xy, cplx origin, int max_points);

}  // namespace orm
