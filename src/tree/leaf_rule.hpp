#pragma once
// The subdivision rule of the adaptive quadtree, in one place for the tree
// that is built, the count of its size made before the work block exists,
// the trial trees of the automatic leaf size, and the passes that read a
// built tree (the adaptive tree of J. Carrier, L. Greengard, V. Rokhlin
// (1988), "A fast adaptive multipole algorithm for particle simulations",
// SIAM J. Sci. Stat. Comput. 9, 669-686, with a cell split while it holds
// more than maxel elements).
//
// Levels 0 and 1 are always split: the interaction lists start on level 2,
// where the leaves start. A cell of level 2 or deeper is split while it
// holds more than maxel elements, and no cell of level nlevmx is split, so a
// leaf holds at most maxel elements unless it lies on the deepest level.
#include <algorithm>
#include <climits>

#include "base/views.hpp"

namespace orm {

// Whether the builder splits a cell of `level` (below nlevmx) holding
// `count` elements.
inline bool cell_is_split(int count, int maxel, int level) { return count > maxel || (level <= 1 && count != 0); }

// Whether a cell of `level` created with `count` elements becomes a leaf of
// a tree built with at most nlevmx levels.
inline bool new_cell_is_leaf(int count, int maxel, int level, int nlevmx) {
  return level >= 2 && (count <= maxel || level == nlevmx);
}

// Whether a cell of level 2 or deeper of a built tree is a leaf: it holds at
// most maxel elements, or it lies on the deepest level holding cells
// (nlevel), which only a tree cut off at nlevmx fills with larger cells.
inline bool is_leaf(int count, int maxel, int level, int nlevel) { return count <= maxel || level == nlevel; }

// The same for cell c of `level` of the tree.
inline bool is_leaf(const TreeView& tree, int c, int level) {
  return is_leaf(tree.count(c), tree.maxel, level, tree.nlevel);
}

// An upper bound of the cells of a tree of nelem elements with leaves of at
// most maxel on levels 0 .. nlevmx: 4^l on level l, and from level 3 on four
// children for each of the at most nelem / (maxel + 1) cells split on the
// level above (a cell of level 2 or deeper is split only when it holds more
// than maxel elements).
inline int quadtree_cell_bound(int nelem, int maxel, int nlevmx) {
  long long total = 0;
  for (int l = 0; l <= nlevmx; ++l) {
    long long level = std::min<long long>(1LL << (2 * std::min(l, 30)), nelem);
    if (l >= 3) level = std::min<long long>(level, 4LL * (nelem / (maxel + 1)));
    total += std::max<long long>(level, 1);
  }
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}

}  // namespace orm
