#pragma once
// The size of the quadtree a model builds, found before the work block is
// laid out: the same splitting as build_quadtree (a cell with more than
// maxel elements is split, levels 0 and 1 always, none beyond nlevmx, a
// midpoint on a dividing line goes to the lower or left side), counting the
// cells, the leaves and the reals of the leaf blocks instead of storing the
// tree. The capacities ncellmx, nleafmx and nwksz that hold exactly this
// tree are its three counts.
#include <span>

#include "base/views.hpp"

namespace orm {

struct TreeSize {
  long long cells = 1;         // the number of the last cell (the root alone: 1)
  long long leaves = 0;
  long long block_reals = 0;   // 4 c^2 per leaf of c elements
};

// The counts of the tree over the nelem midpoints elem_mid in `square`.
TreeSize measure_quadtree(std::span<const double> elem_mid, int nelem, const Square& square, int maxel,
                          int nlevmx);

}  // namespace orm
