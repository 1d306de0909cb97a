#pragma once
// Geometry of a quadtree cell, recomputed from its grid position code and
// level (nothing of it is stored): a level-l cell is one square of the
// uniform 2^l x 2^l grid over the bounding square.
#include <cstddef>
#include <span>

#include "base/views.hpp"

namespace orm {

struct CellPlace {
  int ix = 0, iy = 0;           // column and row on the level's grid
  double hx = 0.0, hy = 0.0;    // cell width and height on the level
  cplx centre;
};

// Place of the level-l cell with code q = ix + iy * 2^l.
inline CellPlace cell_place(int q, int level, const Square& sq) {
  const int o = 1 << level;
  CellPlace c;
  c.ix = q % o;
  c.iy = q / o;
  c.hx = (sq.xmax - sq.xmin) / o;
  c.hy = (sq.ymax - sq.ymin) / o;
  c.centre = cplx((c.ix + 0.5) * c.hx + sq.xmin, (c.iy + 0.5) * c.hy + sq.ymin);
  return c;
}

// Centre of the parent, from the child's indices and cell size.
inline cplx parent_centre(const CellPlace& c, const Square& sq) {
  return cplx((2 * (c.ix / 2) + 1) * c.hx + sq.xmin, (2 * (c.iy / 2) + 1) * c.hy + sq.ymin);
}

// Leafness of a cell on level 2 or deeper.
inline bool is_leaf(int count, int maxel, int level, int nlevel) { return count <= maxel || level == nlevel; }

// Number of the last cell of the deepest level, S(nlevel + 1) - 1; the root
// alone when the level table does not reach that far (no tree was built).
inline int last_existing_cell(std::span<const int> level_start, int nlevel) {
  const std::size_t k = static_cast<std::size_t>(nlevel + 1);
  if (nlevel < 0 || k >= level_start.size()) return 1;
  return level_start[k] - 1;
}

}  // namespace orm
