#pragma once
// Geometry of a quadtree cell, recomputed from its grid position code and
// level (nothing of it is stored): a level-l cell is one square of the
// uniform 2^l x 2^l grid over the bounding square.
//
// The expansions work relative to the centre of the root square (the
// origin): centres are formed from the grid indices and the cell size alone,
// so they do not carry the model's absolute position.
#include <cmath>
#include <cstddef>
#include <span>

#include "base/views.hpp"
#include "tree/leaf_rule.hpp"   // is_leaf, the leafness the passes read

namespace orm {

struct CellPlace {
  int ix = 0, iy = 0;           // column and row on the level's grid
  double hx = 0.0, hy = 0.0;    // cell width and height on the level
  cplx centred;                 // centre relative to the origin (the root square's centre)
  double radius = 0.0;          // half diagonal: the disc about the centre holding the cell
};

// The origin of the expansions: the centre of the root square.
inline cplx expansion_origin(const Square& sq) {
  return cplx(sq.xmin + 0.5 * (sq.xmax - sq.xmin), sq.ymin + 0.5 * (sq.ymax - sq.ymin));
}

// Place of the level-l cell with code q = ix + iy * 2^l.
inline CellPlace cell_place(int q, int level, const Square& sq) {
  const int o = 1 << level;
  CellPlace c;
  c.ix = q % o;
  c.iy = q / o;
  c.hx = (sq.xmax - sq.xmin) / o;
  c.hy = (sq.ymax - sq.ymin) / o;
  const double half = 0.5 * o;
  c.centred = cplx((c.ix + 0.5 - half) * c.hx, (c.iy + 0.5 - half) * c.hy);
  c.radius = 0.5 * std::sqrt(c.hx * c.hx + c.hy * c.hy);
  return c;
}

// Shift from the parent's centre to the child's, from the child's indices:
// (+-h_x/2) + i (+-h_y/2), minus where the child's index is even.
inline cplx shift_from_parent(const CellPlace& c) {
  return cplx((c.ix % 2 == 0 ? -0.5 : 0.5) * c.hx, (c.iy % 2 == 0 ? -0.5 : 0.5) * c.hy);
}


// Number of the last cell of the deepest level, S(nlevel + 1) - 1; the root
// alone when the level table does not reach that far (no tree was built).
inline int last_existing_cell(std::span<const int> level_start, int nlevel) {
  const std::size_t k = static_cast<std::size_t>(nlevel + 1);
  if (nlevel < 0 || k >= level_start.size()) return 1;
  return level_start[k] - 1;
}

}  // namespace orm
